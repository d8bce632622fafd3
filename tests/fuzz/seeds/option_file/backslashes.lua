OptionInfoList["ScreenShotFolder"] = "C:\\new folder\\aardvark"
OptionInfoList["Mixed"] = "tab\there \\\\ end\\"
