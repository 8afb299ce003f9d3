-- The lobby's online part: connects to the game server on loopback (the demo
-- server scripts/run starts beside the client), logs in, reads the balance
-- and waits for one push; then asks the same server once over its WebSocket
-- road. Without a server it says so and carries on.
local cjson = require("cjson")

local Online = {}

local TAG = "lobby"
local WS_TAG = "lobby-ws"
local SILENCE = 5  -- seconds of game time without an answer before giving up

-- A finish(line) that acts once: prints its line, then runs `after`.
local function Finisher(after)
  local ended = false
  return function(line)
    if ended then return end
    ended = true
    print(line)
    after()
  end
end

-- One request over the WebSocket road; its answer comes back directly.
local function PlayWebSocket(done)
  local port = (os.getenv and os.getenv("HESTREL_DEMO_WS_PORT")) or "5002"
  local args = IO.LauncherArgs()
  args.ConnectionStr = "ws://127.0.0.1:" .. port .. "/"
  args.AutoReconnectEnabled = false

  local finish = Finisher(function() IO.WebSocketLauncher.Stop(WS_TAG) done() end)
  IO.WebSocketLauncher.Start(WS_TAG, args, function(event, arg)
    if event == "OnOpen" then
      IO.WebSocketLauncher.Request(WS_TAG, "echo hello over WebSocket", function(err, answer)
        if err ~= 0 then return finish("lobby: WebSocket request refused (" .. err .. ")") end
        finish("lobby: " .. answer)
      end)
    elseif event == "OnClose" or event == "OnError" then
      finish("lobby: no WebSocket road (" .. event .. " " .. tostring(arg) .. ")")
    end
  end)
  StartRoutine(function()
    WaitForSeconds(SILENCE)
    finish("lobby: the WebSocket road is silent")
  end)
end

function Online.Play(done)
  local port = (os.getenv and os.getenv("HESTREL_DEMO_PORT")) or "5001"
  -- Every launcher result reaches scripts from a pass of the UiLoop.
  Engine.GameObject("Online"):AddComponent(IO.UiLoop)
  IO.Launcher.Init()
  local args = IO.LauncherArgs()
  args.ConnectionStr = "127.0.0.1:" .. port
  args.AutoReconnectEnabled = false

  local finish = Finisher(function() IO.Launcher.Stop(TAG) PlayWebSocket(done) end)

  -- The server pushes on its own beat: the lobby is done once it has its
  -- balance and has seen a push, in whichever order they come.
  local balance, push
  local function check()
    if balance and push then finish("lobby: push " .. push) end
  end
  IO.Launcher.Start(TAG, args, function(event, code, data)
    if event == "OnOpen" then
      IO.Launcher.Request(TAG, "login hestrel", function(err, answer)
        if err ~= 0 then return finish("lobby: login refused (" .. err .. ")") end
        local player = cjson.decode(answer)
        print(string.format("lobby: logged in as %s, level %d", player.name, player.level))
        IO.Launcher.Request(TAG, "balance", function(err, answer)
          if err ~= 0 then return finish("lobby: no balance (" .. err .. ")") end
          balance = answer
          print("lobby: balance " .. balance)
          check()
        end)
      end)
    elseif event == "OnPush" then
      push = push or data
      check()
    else
      finish("lobby: no game server (" .. event .. " " .. tostring(code) .. ")")
    end
  end)

  -- A server that accepts but never answers must not hold the lobby forever.
  StartRoutine(function()
    WaitForSeconds(SILENCE)
    finish("lobby: the game server is silent")
  end)
end

return Online
