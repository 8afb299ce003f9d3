-- The in-package game module's script, from its own script bundle.
local HallGame = {}

function HallGame.Play()
  print("module: playing a round in module " .. AppInfo.moduleName)
end

return HallGame
