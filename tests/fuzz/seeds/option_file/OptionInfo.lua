OptionInfoList["Bgm_Volume"] = 100
OptionInfoList["Sound_Volume"] = 2.5
OptionInfoList["Name"] = "say \"hi\" [\\]"
OptionInfoList[ "Quote" ] = 'it\'s'
OptionInfoList["Nothing"] = nil

-- commands
CmdOnOffList["/fog"] = true
CmdOnOffList ["/window"]=0
