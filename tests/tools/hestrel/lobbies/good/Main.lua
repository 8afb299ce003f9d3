local Helper = require("Helper")
local Main = {}
function Main.Init() print("good lobby: Init") end
function Main.Start()
  print("good lobby: Start, " .. Helper.Name())
  Engine.Application.Quit()
end
return Main
