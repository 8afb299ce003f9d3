local Main = {}
function Main.Init() end
function Main.Start()
  error("Start gave up")
end
return Main
