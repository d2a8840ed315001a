// The clipboard roster (number, class, name a line), the pasted names and the
// numbering page's boxes, against a small book that every input leaves as it was.
#include <QTemporaryDir>
#include <cstdlib>

#include "FuzzText.h"
#include "app/Roster.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

using namespace velmora;

namespace {

// One book for the whole run; each input's writes are rolled back.
RecordSet& book() {
    static QTemporaryDir dir;
    static RecordSet records;
    if (!records.isBound()) {
        const QString path = dir.filePath(QStringLiteral("fuzz.vmb"));
        QString error;
        if (!createBook(path, singleSubjectFields(), &error) || !records.bind(path, &error)) std::abort();
        records.db()->exec(QStringLiteral("INSERT INTO \"地址薄\" (\"学号\", \"姓名\") VALUES (1, '甲'), (2, '乙'), (3, '丙')"));
        records.requery();
    }
    return records;
}

void rollingBack(RecordSet& records, const std::function<void()>& work) {
    records.db()->exec(QStringLiteral("BEGIN"));
    work();
    records.db()->exec(QStringLiteral("ROLLBACK"));
    records.requery();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString t = fuzz::text(data, size);
    const QString lines = normalizeLineEnds(t);
    // Every line end is CR LF afterwards.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] == u'\r' && (i + 1 == lines.size() || lines[i + 1] != u'\n')) std::abort();
        if (lines[i] == u'\n' && (i == 0 || lines[i - 1] != u'\r')) std::abort();
    }
    const QStringList boxes = t.split(QLatin1Char('\t'));
    RosterNumbers numbers;
    QString problem;
    if (readRosterNumbers(boxes.value(0), boxes.value(1), boxes.value(2), boxes.value(3), 10, &numbers,
                          &problem) == NumbersRead::Invalid &&
        problem.isEmpty())
        std::abort();

    RecordSet& records = book();
    const int before = records.recordCount();
    rollingBack(records, [&] {
        const RosterPaste pasted = pasteRoster(records, t);
        if (records.recordCount() != before + pasted.appended) std::abort();
        if (pasted.stopped && pasted.error.isEmpty()) std::abort();
    });
    rollingBack(records, [&] {
        records.moveFirst();
        QString error;
        if (!pasteNames(records, t, &error) && error.isEmpty()) std::abort();
    });
    if (records.recordCount() != before) std::abort();
    return 0;
}
