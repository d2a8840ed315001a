/*
 * Rewrites a CMap line by line, replacing radical codes with the ideographs they normalize to. Two
 * flags record whether the current line lies in a bfchar or a bfrange block, and a line outside
 * both passes through unchanged. Inside a block the hex tokens are picked out and the line is
 * rebuilt from them, so the token count decides which form it has.
 */
#include "outputs/PdfText.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

namespace velmora {

namespace {

// The ideograph for a radical code (its compatibility form), or the code itself.
uint ideograph(uint code) {
    const bool radical = (code >= 0x2E80 && code <= 0x2EFF) || (code >= 0x2F00 && code <= 0x2FDF);
    if (!radical) return code;
    // NFKC leaves a radical without a compatibility form as it is, so such a code comes back
    // unchanged and its token is kept.
    const QString folded = QString(QChar(char16_t(code))).normalized(QString::NormalizationForm_KC);
    return folded.size() == 1 ? folded.at(0).unicode() : code;
}

QByteArray hex4(uint code) {
    return QByteArray::number(code, 16).toUpper().rightJustified(4, '0');
}

// "<2F42>" as the ideograph's "<6587>"; a code of more than one unit stays.
QByteArray mapped(const QByteArray& token) {
    // Four hex digits and two brackets make six bytes.
    if (token.size() != 6) return token;
    bool ok = false;
    const uint code = token.mid(1, 4).toUInt(&ok, 16);
    if (!ok) return token;
    const uint to = ideograph(code);
    return to == code ? token : '<' + hex4(to) + '>';
}

}  // namespace

QByteArray ideographsInToUnicodeMap(const QByteArray& cmap) {
    static const QRegularExpression token(QStringLiteral("<[0-9A-Fa-f]+>"));
    QList<QByteArray> lines = cmap.split('\n');
    bool inChars = false, inRanges = false;
    for (QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.endsWith("beginbfchar")) inChars = true;
        else if (trimmed == "endbfchar") inChars = false;
        else if (trimmed.endsWith("beginbfrange")) inRanges = true;
        else if (trimmed == "endbfrange") inRanges = false;
        if (!inChars && !inRanges) continue;
        const QString text = QString::fromLatin1(line);
        QList<QByteArray> tokens;
        for (const QRegularExpressionMatch& m : token.globalMatch(text)) tokens << m.captured().toLatin1();
        if (inChars && tokens.size() == 2) {
            line = tokens[0] + ' ' + mapped(tokens[1]);
        } else if (inRanges && tokens.size() >= 3 && line.contains('[')) {
            // The array form already names one target for each code, so each is mapped in place
            // and the array keeps its length.
            QByteArray out = tokens[0] + ' ' + tokens[1] + " [";
            for (qsizetype i = 2; i < tokens.size(); ++i) out += mapped(tokens[i]) + ' ';
            line = out + ']';
        } else if (inRanges && tokens.size() == 3 && tokens[2].size() == 6) {
            // <first> <last> <code>: consecutive codes from code; folded radicals are not consecutive.
            const uint first = tokens[0].mid(1, tokens[0].size() - 2).toUInt(nullptr, 16);
            const uint last = tokens[1].mid(1, tokens[1].size() - 2).toUInt(nullptr, 16);
            const uint code = tokens[2].mid(1, 4).toUInt(nullptr, 16);
            bool changes = false;
            // The subtraction is unsigned and wraps for a reversed range; the second test then
            // stops the loop at once and the line stays as it was.
            for (uint i = 0; i <= last - first && last >= first; ++i) changes = changes || ideograph(code + i) != code + i;
            if (!changes) continue;
            // The range has to be spelled out as an array: <0001> <0002> <2F00> becomes <0001>
            // <0002> [<4E00> <4E28> ].
            QByteArray out = tokens[0] + ' ' + tokens[1] + " [";
            for (uint i = 0; i <= last - first; ++i) out += '<' + hex4(ideograph(code + i)) + "> ";
            line = out + ']';
        }
    }
    return lines.join('\n');
}

}  // namespace velmora
