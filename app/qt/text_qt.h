// The window program's text boundary: every text inside the program is UTF-8;
// Qt's strings are made from it and back here, and nowhere else.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace morvel::qt {

inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToUtf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A text as a Qt label shows it: its CR LF line breaks as LF.
inline QString ShownText(std::string_view text) {
  QString shown = FromUtf8(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

}  // namespace morvel::qt
