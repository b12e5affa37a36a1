#pragma once
// Between the console's UTF-8 texts and Qt's, and the COLORREF colour value (0x00BBGGRR) that
// configuration rows hold; drawing with it is QtColors.h's.
#include <QString>

#include <cstdint>
#include <string>

using COLORREF = uint32_t;

inline QString ToQ(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
inline std::string FromQ(const QString& text) { return text.toUtf8().toStdString(); }

constexpr COLORREF RGB(int r, int g, int b)
{
    return COLORREF(r & 0xFF) | COLORREF(g & 0xFF) << 8 | COLORREF(b & 0xFF) << 16;
}

// A text from a server cut to at most the bytes given, never inside a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t maxBytes);
