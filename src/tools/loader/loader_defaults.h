#pragma once
// What a new instance directory holds besides "InstanceName.txt": the
// runtime refuses to start without a file system configuration, so the
// loader lays down one with the user class on the user partition.
#include <string_view>

inline constexpr std::string_view kLoaderFsCfgPath = "SYSTEM/TOC/fscfg.xml";
inline constexpr std::string_view kLoaderDefaultFsCfg = R"(<?xml version="1.0"?>
<FILESYSTEMCONFIGURATION>
  <FILECLASSIFICATION>
    <CLASS ID="User" PART="USER" DIR="User" GROUPSALLOWED="yes"/>
  </FILECLASSIFICATION>
</FILESYSTEMCONFIGURATION>
)";
