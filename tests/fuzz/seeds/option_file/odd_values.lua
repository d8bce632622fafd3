OptionInfoList["x"] = -1.5e2
OptionInfoList["big"] = 4294967296
OptionInfoList["s"] = "a\nb\ac"
CmdOnOffList["/n"] = 4294967296
X = 1
