-- The example lobby's main script: the start chunk requires it and calls
-- Main.Init, then Main.Start.
local Greeter = require("Greeter")
local Online = require("Online")
local Download = require("Download")

local Main = {}

function Main.Init()
  print("lobby: Init")
end

local function ShowAssets()
  local RM = Hestrel.ResourceManager
  local hello = RM.LoadAsset("lobby", "hello")
  print("lobby: hello.txt says " .. hello.text)
  local logo = RM.LoadAssetSprite("lobby", "logo")
  print(string.format("lobby: logo.png is %d x %d", logo.rect.width, logo.rect.height))
end

-- Counts this data folder's visits in an encrypted text file.
local function CountVisit()
  local path = Hestrel.Util.dataPath .. "lobby/visits.txt"
  local visits = (tonumber(Hestrel.Util.LoadFileByXXTea(path)) or 0) + 1
  Hestrel.Util.SaveFileByXXTea(path, tostring(visits))
  print("lobby: visit " .. Hestrel.Util.LoadFileByXXTea(path) .. " to this data folder")
end

function Main.Start()
  print(Greeter.Hello("hestrel"))
  ShowAssets()
  CountVisit()
  -- The in-package module ships under Hall/ with its own list and scripts.
  Hestrel.GameManager.LoadGameModule("Hall", "Hall", function(result)
    print("lobby: module load " .. result)
    local game = require("HallGame")
    game.Play()
    Online.Play(function()
      Download.Play(function()
        print("lobby: done, quitting")
        Engine.Application.Quit()
      end)
    end)
  end)
end

return Main
