local Main = {}
function Main.Init( print("missing a parenthesis") end
return Main
