return { Note = "there is no Main.lua here" }
