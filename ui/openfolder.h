#pragma once

#include <QString>

// "打开输出目录": shows a folder in the desktop's file manager.
class VaruOpenFolder
{
public:
    static bool open(const QString &folder);
};
