#pragma once

#include <QString>

namespace velmora {

// Rewrites the PDF at path (one of our own, just written) so that its text is
// copied and searched as the characters drawn: every font's ToUnicode map goes
// through ideographsInToUnicodeMap. False with *error when the file cannot be
// read or written back.
bool putRealCharactersInPdf(const QString& path, QString* error);

}  // namespace velmora
