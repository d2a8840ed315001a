/*
 * Reduces text to its pinyin initials and makes the collator that sorts Chinese text.
 * pinyinInitials walks the text by code point and sends only Han characters to one table shared by
 * the whole process, which remembers each answer under a lock. The collator is made anew for each
 * call and shares nothing with that table.
 */
#include "core/Pinyin.h"

#include <QHash>
#include <QLocale>
#include <memory>
#include <mutex>

#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace velmora {

namespace {

// ICU's transliterator is slow to make and not cheap to run, while a class list
// holds a few hundred distinct characters: each is transliterated once.
class InitialsTable {
public:
    QChar initial(char32_t c) {
        const std::lock_guard lock(mutex_);
        const auto found = cache_.constFind(c);
        if (found != cache_.cend()) return *found;
        QChar letter;
        if (translit_) {
            icu::UnicodeString s(static_cast<UChar32>(c));
            translit_->transliterate(s);
            for (int32_t i = 0; i < s.length(); ++i) {
                const UChar u = s.charAt(i);
                if (u < 128 && QChar::isLetter(u)) {
                    letter = QChar(u).toLower();
                    break;
                }
            }
        }
        // A character without a Latin letter is cached too, as a null QChar, so it is not tried
        // again; pinyinInitials leaves it out.
        cache_.insert(c, letter);
        return letter;
    }

private:
    std::unique_ptr<icu::Transliterator> translit_ = [] {
        UErrorCode status = U_ZERO_ERROR;
        // Latin-ASCII takes the tone marks off. Without it 安 would be "ān", and the search for an
        // ASCII letter would skip ā and answer n.
        std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(t) : nullptr;
    }();
    QHash<char32_t, QChar> cache_;
    std::mutex mutex_;
};

}  // namespace

QString pinyinInitials(const QString& text) {
    static InitialsTable table;
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c < 128) {
            if (QChar::isLetterOrNumber(c)) out += QChar(c).toLower();
        } else if (QChar::script(c) == QChar::Script_Han) {
            if (const QChar letter = table.initial(c); !letter.isNull()) out += letter;
        } else if (QChar::isLetterOrNumber(c)) {
            out += QString::fromUcs4(&c, 1).toLower();
        }
    }
    return out;
}

QCollator pinyinCollator() {
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(true);
    return collator;
}

}  // namespace velmora
