// Text between the core's std::string (UTF-8) and Qt's QString.
#pragma once
#include <QString>
#include <string>

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }
