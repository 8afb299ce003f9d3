return { Name = function() return "helper found" end }
