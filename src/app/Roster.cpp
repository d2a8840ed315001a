/*
 * Adds students to a book from typed numbers, clipboard text or another book, and writes names to
 * students already there. The writers gather their rows in one RecordSet::Batch and commit it even
 * after a refused row, so the rows before it are kept; describeRefusal words the reason. Clipboard
 * text first gets uniform line ends. pasteRosterBlock then chooses the route: pasteByHeader when
 * the first line names a known column, else pasteRoster, whose result describeClassicPaste turns
 * into a message.
 */
#include "app/Roster.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <vector>

#include "core/Numbers.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "legacy/JetBook.h"

namespace velmora {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kFormal = QStringLiteral("正式");

using Values = QList<QPair<int, QVariant>>;

// Why the book refused a record, in words a teacher understands; the engine's own
// text only when nothing better is known.
QString describeRefusal(const RecordSet& records, const Values& values, const QString& raw) {
    // Tested first, because a read-only file refuses the record whatever its values are.
    if (records.readOnly()) return QStringLiteral("成绩册文件是只读的，不能写入");
    // The values are looked through in the order given, and the first one that could explain the
    // refusal is named. When none does, the raw text is returned.
    for (const auto& [field, value] : values) {
        const FieldDef& f = records.field(field);
        const QString text = value.toString();
        if (!f.integer && text.size() > f.textSize)
            return QStringLiteral("“%1”列最多只能填写%2个字，“%3”太长了")
                .arg(f.name, QString::number(f.textSize), text);
        if (f.integer && !text.trimmed().isEmpty() && !startsWithNumber(text))
            return QStringLiteral("“%1”列只能填写整数，不能填写“%2”").arg(f.name, text);
    }
    return raw;
}

// A whole box read as a number: blanks around it are allowed, nothing else.
bool wholeNumber(const QString& text, double* value) {
    // "+3010", "3010." and "3010.0" pass this pattern, while "3e3" and "30a" do not. On a miss
    // *value is left untouched.
    static const QRegularExpression plain(QStringLiteral("^[+-]?\\d+(\\.\\d*)?$"));
    const QString t = text.trimmed();
    if (!plain.match(t).hasMatch()) return false;
    *value = QLocale::c().toDouble(t);
    // 3010.5 matches the pattern and is refused here, after *value has been set.
    return std::isfinite(*value) && *value == std::floor(*value);
}

// A number read from a clipboard column as plain decimal text (3010, 3010.5).
QString numberText(double value) {
    // Whole values below 1e15 are written digit by digit. The general format below keeps 15
    // significant digits and may turn to an exponent for very large values.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return decimalText(static_cast<long long>(value));
    return QString::number(value, 'g', 15);
}

// The values stay variants, so that importRoster can tell a null cell from a filled one.
struct SourceStudent {
    QVariant number, className, name, formal;
};

bool readSourceStudents(const QString& path, std::vector<SourceStudent>* students, QString* error) {
    auto db = openBookForReading(path, error);
    if (!db) return false;
    QList<FieldDef> fields;
    if (!readFields(*db, kGradeTable, &fields, error)) return false;
    // The rows come in the order of the table's first field, which decides the order in which
    // importRoster adds the students.
    Stmt select(*db, QStringLiteral("SELECT * FROM %1 ORDER BY %2")
                         .arg(quoteIdentifier(kGradeTable), quoteIdentifier(fields.first().name)));
    const BookLayout source = BookLayout::of(fields);
    while (select.next())
        students->push_back({select.value(source.numberColumn()), select.value(source.classColumn()),
                             select.value(source.nameColumn()), select.value(source.formal)});
    // next() ends the loop both at the last row and on an error, so the two are told apart only
    // here. On an error *students may already hold some rows.
    if (select.failed() || !select.ok()) {
        if (error) *error = select.error();
        return false;
    }
    return true;
}

}  // namespace

QString normalizeLineEnds(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A CR, an LF and a CR LF pair each become one CR LF. Text already in that form comes out
        // unchanged, so pasteRoster may run this again on text that pasteRosterBlock has prepared.
        if (c == u'\r') {
            out += kCrLf;
            // Steps over the LF of a pair, which would otherwise give a second line end and so an
            // empty line.
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else if (c == u'\n') {
            out += kCrLf;
        } else {
            out += c;
        }
    }
    return out;
}

NumbersRead readRosterNumbers(const QString& start, const QString& count, const QString& className,
                              const QString& step, int classSize, RosterNumbers* out,
                              QString* problem) {
    // Incomplete is returned without setting *problem. *out is written only when the answer is Ok.
    if (start.isEmpty() || count.isEmpty() || className.isEmpty() || step.isEmpty())
        return NumbersRead::Incomplete;
    const QString kRange = QStringLiteral("-2147483648 到 2147483647");
    // The order here fixes the indexes used below: read[0] is the start, read[1] the count and
    // read[2] the step.
    const std::pair<const QString*, const char16_t*> boxes[] = {
        {&start, u"起始学号"}, {&count, u"学生数"}, {&step, u"学号递增数"}};
    int32_t read[3] = {};
    for (int i = 0; i < 3; ++i) {
        double value = 0;
        const QString label = QString::fromUtf16(boxes[i].second);
        if (!wholeNumber(*boxes[i].first, &value)) {
            *problem =
                QStringLiteral("“%1”必须填写整数，“%2”不是整数。").arg(label, *boxes[i].first);
            return NumbersRead::Invalid;
        }
        if (!toInt32(value, &read[i])) {
            *problem = QStringLiteral("“%1”必须是 %2 之间的整数。").arg(label, kRange);
            return NumbersRead::Invalid;
        }
    }
    if (className.size() > classSize) {
        *problem = QStringLiteral("“班级名称”最多只能有%1个字，“%2”太长了。")
                       .arg(QString::number(classSize), className);
        return NumbersRead::Invalid;
    }
    // A count of zero or less passes, and fillNumbersAndClass then adds no one.
    if (read[1] > 0) {
        // The numbers run in one direction from a start that is already checked, so checking the
        // last one covers them all. Start 2147483640, count 10 and step 1 end at 2147483649, which
        // is refused. The sum is made in long long because it can leave the 32-bit range.
        const long long lastNumber =
            static_cast<long long>(read[0]) + static_cast<long long>(read[1] - 1) * read[2];
        int32_t fits = 0;
        if (!toInt32(static_cast<double>(lastNumber), &fits)) {
            *problem = QStringLiteral(
                           "按这样填写，最后一个学生的学号是 %1，超出了学号的范围（%2）。"
                           "请修改起始学号、学生数或学号递增数。")
                           .arg(QString::number(lastNumber), kRange);
            return NumbersRead::Invalid;
        }
    }
    *out = RosterNumbers{read[0], read[1], className, read[2]};
    return NumbersRead::Ok;
}

bool fillNumbersAndClass(RecordSet& records, const RosterNumbers& numbers, QString* error) {
    bool ok = true;
    {
        RecordSet::Batch batch(records);
        // The last field of the table takes the formal mark, so this relies on the order of the
        // fields.
        const int formal = records.fieldCount() - 1;
        long long number = numbers.rosterStartNumber;
        // number is stepped once more after the last student, which long long can hold even at the
        // edge of the 32-bit range. Start 10, step 5 and count 3 give 10, 15 and 20.
        for (int32_t k = 0; k < numbers.rosterCount; ++k, number += numbers.rosterStep) {
            const Values values = {{records.layout().numberColumn(), decimalText(number)},
                                   {records.layout().classColumn(), numbers.rosterClassName},
                                   {formal, kFormal}};
            QString why;
            if (!records.addNew(values, &why)) {
                if (error) *error = describeRefusal(records, values, why);
                ok = false;
                break;
            }
        }
        QString why;
        if (!batch.commit(&why)) {
            if (error) *error = why;
            ok = false;
        }
    }
    // The cursor is moved after the block has closed the batch, whether or not all rows went in.
    records.moveFirst();
    return ok;
}

bool pasteNames(RecordSet& records, const QString& text, QString* error) {
    if (records.eof()) {
        if (error) *error = QStringLiteral("成绩册中没有学生");
        return false;
    }
    const QString lines = normalizeLineEnds(text);
    // Names go to the current student and those after, not from the top of the book.
    int row = records.position();
    bool ok = true;
    {
        RecordSet::Batch batch(records);
        qsizetype from = 0;
        // Only text followed by a line end is taken: of "A", line end, "B", only A is written. An
        // empty line still uses up one student.
        for (qsizetype end = lines.indexOf(kCrLf); end >= 0; end = lines.indexOf(kCrLf, from)) {
            const QString name = lines.mid(from, end - from);
            from = end + kCrLf.size();
            QString why;
            if (!records.setValueAt(row, records.layout().nameColumn(), name, &why)) {
                if (error) *error = describeRefusal(records, {{records.layout().nameColumn(), name}}, why);
                ok = false;
                break;
            }
            // Names beyond the last student are dropped without an error.
            if (++row >= records.recordCount()) break;
        }
        QString why;
        if (!batch.commit(&why)) {
            if (error) *error = why;
            ok = false;
        }
    }
    // After a refusal row is the student whose name was refused, otherwise the one after the last
    // name written, which can equal recordCount().
    records.moveTo(row);
    return ok;
}

RosterPaste pasteRoster(RecordSet& records, const QString& text) {
    RosterPaste result;
    const QString lines = normalizeLineEnds(text);
    // Counted over the whole text and only reported; the loop below judges each line by itself.
    result.tooFewTabs = lines.count(QLatin1Char('\t')) < 2;
    RecordSet::Batch batch(records);
    qsizetype from = 0;
    for (qsizetype end = lines.indexOf(kCrLf); end >= 0; end = lines.indexOf(kCrLf, from)) {
        const QString line = lines.mid(from, end - from);
        from = end + kCrLf.size();
        // The last two tabs of the line frame the class; only an even number of
        // tabs, at least two, makes three columns.
        const qsizetype tabs = line.count(QLatin1Char('\t'));
        if (tabs == 0 || tabs % 2 != 0) {
            result.stopped = true;
            result.error = QStringLiteral("这一行不是三列：%1").arg(line);
            break;
        }
        const qsizetype second = line.lastIndexOf(QLatin1Char('\t'));
        const qsizetype first = line.lastIndexOf(QLatin1Char('\t'), second - 1);
        // "3010", "1", "Li" parted by two tabs give number 3010, class 1 and name Li. With four
        // tabs, everything before the last two columns, tabs included, goes to leadingNumber.
        const Values values = {{records.layout().numberColumn(), numberText(leadingNumber(line.left(first)))},
                               {records.layout().classColumn(), line.mid(first + 1, second - first - 1)},
                               {records.layout().nameColumn(), line.mid(second + 1)}};
        QString why;
        if (!records.addNew(values, &why)) {
            result.stopped = true;
            result.error = describeRefusal(records, values, why);
            break;
        }
        // Each line is either added or ends the loop, so appended is also the index of the line
        // that stopped it. describeClassicPaste depends on this.
        ++result.appended;
    }
    // A failed commit replaces an earlier line's error, since none of the counted students were
    // stored.
    if (QString why; !batch.commit(&why)) {
        result.stopped = true;
        result.appended = 0;
        result.error = why;
    }
    return result;
}

namespace {

// A header cell as a teacher writes it: blanks (also full-width ones) do not count.
QString headerName(const QString& cell) {
    QString out;
    for (const QChar c : cell)
        if (!c.isSpace()) out += c;
    return out;
}

// Where the header row puts number, class and name (-1 for a column it lacks),
// or nothing when the line names none of them.
struct HeaderColumns {
    int number = -1, className = -1, name = -1;
    QStringList unused;
    bool found() const { return number >= 0 || className >= 0 || name >= 0; }
};
// Notes the position of each known caption. The cells 姓名, 学号, 性别 give name 0 and number 1, and put
// 性别 in unused.
HeaderColumns readHeader(const QString& line) {
    HeaderColumns h;
    const QStringList cells = line.split(QLatin1Char('\t'));
    for (int i = 0; i < cells.size(); ++i) {
        const QString n = headerName(cells[i]);
        int* slot = nullptr;
        if (n == QStringLiteral("学号") || n == QStringLiteral("考号"))
            slot = &h.number;
        else if (n == QStringLiteral("班级"))
            slot = &h.className;
        else if (n == QStringLiteral("姓名"))
            slot = &h.name;
        // The first cell for a column wins. A second one, such as 考号 after 学号, is listed as
        // unused, and blank cells are ignored.
        if (slot && *slot < 0)
            *slot = i;
        else if (!n.isEmpty())
            h.unused << n;
    }
    return h;
}

QString lineNumber(int k) { return QStringLiteral("第 %1 行").arg(k); }

// Makes a line fit inside a message: tabs would spread it out, and text beyond 30 characters is
// cut.
QString shortLine(const QString& line) {
    QString shown = line;
    shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return shown.size() > 30 ? shown.left(30) + QStringLiteral("…") : shown;
}

// Keeps the message short: 13 lines show the first ten and say that 3 more follow.
QString listed(const QStringList& lines) {
    constexpr int kShown = 10;
    QString out = lines.mid(0, kShown).join(QStringLiteral("\n"));
    if (lines.size() > kShown) out += QStringLiteral("\n……（另有 %1 行）").arg(lines.size() - kShown);
    return out;
}

// False, with the reason in result->summary, when the file did not take the rows.
bool pasteByHeader(RecordSet& records, const QStringList& lines, const HeaderColumns& h,
                   RosterBlockPaste* result) {
    RecordSet::Batch batch(records);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        // A column the header lacks, or a row too short to reach it, reads as an empty cell.
        const auto cell = [&](int column) { return column >= 0 && column < cells.size() ? cells[column].trimmed() : QString(); };
        const QString number = cell(h.number), className = cell(h.className), name = cell(h.name);
        const QString where = lineNumber(i + 1);
        // A blank line is passed over silently, but a line with text only in other columns is
        // reported, so that the teacher sees it was left out.
        if (number.isEmpty() && className.isEmpty() && name.isEmpty()) {
            if (!lines[i].trimmed().isEmpty())
                result->notTaken << where + QStringLiteral("（%1）：没有学号和姓名").arg(shortLine(lines[i]));
            continue;
        }
        double value = 0;
        Values values;
        if (!number.isEmpty()) {
            // Unlike pasteRoster, a bad number here costs only its own row; the rows after it are
            // still tried.
            if (!wholeNumber(number, &value)) {
                result->notTaken << where + QStringLiteral("：学号“%1”不是整数").arg(number);
                continue;
            }
            // Empty cells are left out of values, so addNew is given only the fields that have
            // text.
            values.append({records.layout().numberColumn(), numberText(value)});
        }
        if (!className.isEmpty()) values.append({records.layout().classColumn(), className});
        if (!name.isEmpty()) values.append({records.layout().nameColumn(), name});
        QString why;
        if (!records.addNew(values, &why)) {
            result->notTaken << where + QStringLiteral("：") + describeRefusal(records, values, why);
            // A read-only file would refuse every further row for the same reason, so one report
            // is enough.
            if (records.readOnly()) break;
            continue;
        }
        ++result->appended;
    }
    // The return value tells pasteRosterBlock to keep this reason as the whole summary.
    if (QString why; !batch.commit(&why)) {
        result->appended = 0;
        result->summary = why;
        return false;
    }
    return true;
}

// What pasteRoster's rules did with a block, line by line, in words.
void describeClassicPaste(const QStringList& lines, bool lastEnded, RosterBlockPaste* result) {
    const RosterPaste& paste = result->classic;
    QStringList changed;
    // Splits the added lines again by the same last two tabs as pasteRoster, to recover the number
    // as it was written. The two must stay in step, or the message would show a different text
    // from the one that was read.
    for (int i = 0; i < paste.appended && i < lines.size(); ++i) {
        const qsizetype second = lines[i].lastIndexOf(QLatin1Char('\t'));
        const QString number = lines[i].left(lines[i].lastIndexOf(QLatin1Char('\t'), second - 1));
        double value = 0;
        // A number such as "30a" was stored by its leading part, so the teacher is shown both
        // forms. An empty number is not listed.
        if (!number.trimmed().isEmpty() && !wholeNumber(number, &value))
            changed << lineNumber(i + 1) + QStringLiteral("的学号“%1”不是整数，记作 %2")
                           .arg(number.trimmed(), numberText(leadingNumber(number)));
    }
    QStringList parts;
    if (!changed.isEmpty()) parts << QStringLiteral("请核对学号：\n") + listed(changed);
    if (paste.stopped) {
        // The tabs are counted again to give a fuller reason than paste.error: three tabs are
        // reported as 4 columns. An even count means that the record itself was refused, so the
        // error text is used.
        const QString& line = lines[paste.appended];
        const qsizetype tabs = line.count(QLatin1Char('\t'));
        const QString why =
            tabs == 0 ? QStringLiteral("只有一列，不是学号、班级、姓名三列")
            : tabs % 2 != 0
                ? QStringLiteral("有 %1 列，不是学号、班级、姓名三列（在第一行写上列名“学号、班级、姓名”，"
                                 "就会按列名取用）")
                      .arg(tabs + 1)
                : paste.error;
        const int ended = int(lines.size()) - (lastEnded ? 0 : 1);
        parts << QStringLiteral("%1（%2）%3；从这一行起的 %4 行没有添加。")
                     .arg(lineNumber(paste.appended + 1), shortLine(line), why)
                     .arg(ended - paste.appended);
    } else if (!lastEnded && !lines.constLast().trimmed().isEmpty()) {
        parts << QStringLiteral("最后一行（%1）后面没有换行，没有添加。").arg(shortLine(lines.constLast()));
    }
    // With nothing to point out the summary stays empty, even though students were added.
    if (parts.isEmpty()) return;
    parts.prepend(QStringLiteral("添加了 %1 名学生。").arg(paste.appended));
    result->summary = parts.join(QLatin1Char('\n'));
}

}  // namespace

QString rosterPasteTooLong(const QString& text) {
    // Counts line ends, so a header line counts and a last line without an end does not. This
    // writes nothing, and pasteRosterBlock does not test the limit itself, so the check has to
    // come before the paste.
    const qsizetype lines = normalizeLineEnds(text).count(kCrLf);
    if (lines <= kMaxRosterPasteLines) return {};
    return QStringLiteral("剪贴板中有 %1 行，一次最多粘贴 %2 名学生。请分几次粘贴，或用“文件”菜单的“从表格导入”。")
        .arg(lines)
        .arg(kMaxRosterPasteLines);
}

RosterBlockPaste pasteRosterBlock(RecordSet& records, const QString& text) {
    RosterBlockPaste result;
    const QString normal = normalizeLineEnds(text);
    // split gives at least one element, so constLast is valid even for empty text. A text ending
    // in a line end leaves an empty last element, which is removed; empty text thus leaves no
    // lines and returns the default result.
    QStringList lines = normal.split(kCrLf);
    const bool lastEnded = lines.constLast().isEmpty();
    if (lastEnded) lines.removeLast();
    if (lines.isEmpty()) return result;
    const HeaderColumns header = readHeader(lines.first());
    // Without a known caption the first line is taken as a student. The classic route gets the
    // joined text and not the list, because it needs to see whether the last line was ended.
    if (!header.found()) {
        result.classic = pasteRoster(records, normal);
        result.appended = result.classic.appended;
        describeClassicPaste(lines, lastEnded, &result);
        return result;
    }
    result.byHeader = true;
    // From here on the rows are taken by caption, and a last line without a line end is taken too,
    // unlike in the classic route.
    if (!pasteByHeader(records, lines, header, &result)) return result;
    QStringList taken;
    // The captions are listed in this fixed order, whatever their order in the header.
    for (const auto& [column, caption] : {std::pair{header.number, QStringLiteral("学号")},
                                          std::pair{header.className, QStringLiteral("班级")},
                                          std::pair{header.name, QStringLiteral("姓名")}})
        if (column >= 0) taken << caption;
    result.summary = QStringLiteral("第一行是列名，按列名取用了%1，添加了 %2 名学生。")
                         .arg(taken.join(QStringLiteral("、")))
                         .arg(result.appended);
    if (!header.unused.isEmpty())
        result.summary += QStringLiteral("\n没有用到的列：%1。").arg(header.unused.join(QStringLiteral("、")));
    if (!result.notTaken.isEmpty())
        result.summary += QStringLiteral("\n以下 %1 行没有添加：\n").arg(result.notTaken.size()) + listed(result.notTaken);
    return result;
}

RosterImport importRoster(RecordSet& records, const QString& sourcePath) {
    RosterImport result;
    const QString shown = QDir::toNativeSeparators(sourcePath);
    QString why;
    std::vector<SourceStudent> students;
    // The whole source is read before anything is written, so the book may even
    // be imported into itself without reading its own new students back.
    if (!readSourceStudents(sourcePath, &students, &why)) {
        result.problem = QStringLiteral("不能从“%1”导入学生：%2").arg(shown, why);
        return result;
    }
    // Lets the caller tell a source without students from an import that added none because of a
    // refusal.
    result.sourceEmpty = students.empty();
    {
        RecordSet::Batch batch(records);
        const int formal = records.fieldCount() - 1;
        for (const SourceStudent& s : students) {
            Values values;
            const std::pair<int, const QVariant*> columns[] = {{records.layout().numberColumn(), &s.number},
                                                               {records.layout().classColumn(), &s.className},
                                                               {records.layout().nameColumn(), &s.name},
                                                               {formal, &s.formal}};
            // Null and empty cells are left out, so addNew is given only the fields that the
            // source student has filled.
            for (const auto& [field, value] : columns)
                if (!value->isNull() && !value->toString().isEmpty())
                    values.append({field, *value});
            // The first refused student ends the import. Its place in the source is appended + 1,
            // as each student before it was added.
            if (!records.addNew(values, &why)) {
                result.problem =
                    QStringLiteral(
                        "从“%1”导入的第%2个学生（学号 %3，姓名 %4）不能写入本成绩册：%5。"
                        "前面的%6个学生已经导入。")
                        .arg(shown, QString::number(result.appended + 1), s.number.toString(),
                             s.name.toString(), describeRefusal(records, values, why),
                             QString::number(result.appended));
                break;
            }
            ++result.appended;
        }
        // This also runs after a refusal, to keep the students already added. If it fails, its
        // message replaces the earlier one and the count returns to zero.
        if (!batch.commit(&why)) {
            result.problem = QStringLiteral("从“%1”导入的学生没有存入成绩册：%2").arg(shown, why);
            result.appended = 0;
        }
    }
    records.moveFirst();
    return result;
}

}  // namespace velmora
