-- A second lobby script, reached through require.
local Greeter = {}

function Greeter.Hello(name)
  return "lobby: hello, " .. name .. "!"
end

return Greeter
