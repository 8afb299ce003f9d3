-- The lobby's download: a file from the demo server's file port on loopback
-- (HESTREL_DEMO_HTTP_PORT, 5003 by default) into the data folder, drawn as a
-- progress bar as it arrives. The download resumes from what an earlier,
-- interrupted run left in the ".temp" file; once whole, the lobby moves it
-- into place. Without a server it says so and carries on.
local Download = {}

local NAME = "demo-download.txt"
local WIDTH = 20     -- cells of the bar
local SILENCE = 10   -- seconds of game time without an end before giving up

local function Bar(share)
  local cells = math.floor(share * WIDTH)
  return string.format("lobby: download [%s%s] %3d%%", string.rep("#", cells), string.rep("-", WIDTH - cells),
                       math.floor(share * 100))
end

function Download.Play(done)
  local port = (os.getenv and os.getenv("HESTREL_DEMO_HTTP_PORT")) or "5003"
  local url = "http://127.0.0.1:" .. port .. "/" .. NAME
  local path = Hestrel.Util.dataPath .. "lobby/downloads/" .. NAME
  local request = DownloadFile.StartDownload(url, path)
  local handler = request.downloadHandler
  if handler.DownedLength > 0 then
    print("lobby: resuming the download after " .. handler.DownedLength .. " bytes")
  end

  -- One line each time the bar gains a cell; nothing while the length is
  -- unknown (the share is not a number then).
  local shown = -1
  local function show(share)
    if share ~= share or share < 0 or share > 1 then return end
    local cells = math.floor(share * WIDTH)
    if cells == shown then return end
    shown = cells
    print(Bar(share))
  end
  handler:RegisteProgressBack(show)

  local ended = false
  local function finish(line)
    if ended then return end
    ended = true
    print(line)
    done()
  end
  StartRoutine(function()
    while not request.isDone do YieldFrame() end
    if ended then return end
    if request.error then
      -- The ".temp" file keeps what came, for the next run to resume.
      DownloadFile.Dispose(url)
      return finish("lobby: no download (" .. request.error .. ")")
    end
    -- Already whole on disk (the server said there is nothing past its end).
    if shown < WIDTH then print(Bar(1)) end
    local size = handler.DownedLength
    DownloadFile.Dispose(url)
    if not Hestrel.Util.RenameFile(path .. ".temp", path) or not Hestrel.Util.HasFile(path) then
      return finish("lobby: the download could not be moved to " .. path)
    end
    finish(string.format("lobby: downloaded %s, %d bytes", NAME, size))
  end)
  StartRoutine(function()
    WaitForSeconds(SILENCE)
    if ended then return end
    DownloadFile.StopDownload(url)
    finish("lobby: the file server is silent")
  end)
end

return Download
