/*
 * Turns table rows into cut lines and students' choices, and keeps choices and a school's own
 * schemes in the book's SQLite tables. A choice list passes through readChoiceRows, then
 * planChoices, whose per-book maps have the form saveChoices takes. The table readers collect into
 * a local result and hand it over after the last check, so a refused table leaves the caller's
 * result as it was. The savers work inside a Transaction whose commit is the last step, so a
 * failure on the way returns uncommitted.
 */
#include "assign/ChoiceSheet.h"

#include <QLocale>
#include <cmath>

#include "gradebook/ChangeLog.h"
#include "gradebook/EditingLock.h"
#include "gradebook/ExamTables.h"
#include "gradebook/Protection.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

// Drops spaces inside the text too, plain and full-width, so that a header spaced out as 学 号 still
// equals 学号. Students' names and numbers are only trimmed, not passed through here.
QString clean(const QString& text) {
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    t.remove(QChar(u'　'));
    return t;
}

// The column whose header is one of the names, or -1.
int columnOf(const QStringList& header, std::initializer_list<const char16_t*> names) {
    // The order of the names sets the preference, not the order of the columns: with both 选科 and
    // 组合 in a table, 选科 is taken even if it stands further right.
    for (const char16_t* n : names) {
        const int at = int(header.indexOf(QString::fromUtf16(n)));
        if (at >= 0) return at;
    }
    return -1;
}

// The first of the leading rows that the test accepts as the header, or -1.
template <typename Test>
int headerRow(const QList<QStringList>& rows, Test test) {
    // Title lines above the header are passed over, up to the twentieth row. The callers' tests
    // store column positions as they run, so the search must stop at the first accepted row; a
    // further call would overwrite them.
    for (int r = 0; r < rows.size() && r < 20; ++r) {
        QStringList header = rows[r];
        for (QString& h : header) h = clean(h);
        if (test(header)) return r;
    }
    return -1;
}

// A raw mark as a table writes it (72, 72.5), in tenths.
bool readTenths(const QString& text, Tenths* out) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v) || v < 0 || v > 10000) return false;
    const double tenths = v * 10;
    // 72.5 gives 725, while 72.55 gives 725.5 and is refused. The tolerance is needed because a
    // decimal such as 72.3 has no exact binary form, so ten times it may miss the whole number
    // slightly.
    if (std::fabs(tenths - std::round(tenths)) > 1e-6) return false;
    *out = Tenths(std::llround(tenths));
    return true;
}

bool run(Db& db, const QString& sql, const QVariantList& values, QString* error) {
    Stmt stmt(db, sql);
    for (int i = 0; i < values.size(); ++i) stmt.bind(i + 1, values[i]);
    if (stmt.ok() && stmt.run()) return true;
    if (error) *error = stmt.explained(QStringLiteral("保存选科"));
    return false;
}

}  // namespace

bool readCutLines(const QList<QStringList>& rows, const Scheme& scheme, QHash<QString, CutLines>* lines, QString* error) {
    int subjectAt = -1, levelAt = -1, lowAt = -1, highAt = -1;
    const int header = headerRow(rows, [&](const QStringList& h) {
        subjectAt = columnOf(h, {u"科目", u"学科"});
        levelAt = columnOf(h, {u"等级"});
        lowAt = columnOf(h, {u"最低分", u"原始分下限", u"下限", u"Y1"});
        highAt = columnOf(h, {u"最高分", u"原始分上限", u"上限", u"Y2"});
        return subjectAt >= 0 && levelAt >= 0 && lowAt >= 0 && highAt >= 0;
    });
    if (header < 0) {
        *error = QStringLiteral("分数线表应有 科目、等级、最低分、最高分 四列。");
        return false;
    }
    // Keyed by subject, then by the level's index in scheme.levels, so the lines fit only the
    // scheme they were read with.
    QHash<QString, CutLines> read;
    auto fail = [&](int r, const QString& why) {
        *error = QStringLiteral("分数线表第 %1 行：%2").arg(r + 1).arg(why);
        return false;
    };
    for (int r = header + 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        if (row.join(QString()).trimmed().isEmpty()) continue;
        const QString subject = electiveOf(clean(row.value(subjectAt)));
        const QString levelName = clean(row.value(levelAt));
        if (subject.isEmpty()) return fail(r, QStringLiteral("“%1”不是选考科目。").arg(row.value(subjectAt).trimmed()));
        if (scheme.kind == ChoiceKind::FirstAndTwo && (isFirstSubject(subject) || subject == QStringLiteral("技术")))
            return fail(r, QStringLiteral("%1 在 3+1+2 中不赋分。").arg(subject));
        int level = -1;
        for (int l = 0; l < scheme.levels.size(); ++l)
            if (scheme.levels[l].name == levelName) level = l;
        if (level < 0) return fail(r, QStringLiteral("方案 %1 没有等级“%2”。").arg(scheme.name, levelName));
        LevelRange range;
        if (!readTenths(row.value(lowAt), &range.low) || !readTenths(row.value(highAt), &range.high))
            return fail(r, QStringLiteral("最低分、最高分应为不小于 0 的分数（至多一位小数）。"));
        if (range.low > range.high)
            return fail(r, QStringLiteral("最低分 %1 高于最高分 %2。").arg(tenthsText(range.low), tenthsText(range.high)));
        if (read[subject].contains(level)) return fail(r, QStringLiteral("%1 的等级 %2 出现了两次。").arg(subject, levelName));
        read[subject].insert(level, range);
    }
    // Order is checked once all rows are in, since they may come in any sequence. The scheme's
    // levels run from high to low, so each must end strictly below the start of the one above:
    // with A at 86-100, B at 70-85 passes (850 < 860) and B at 70-86 is refused. Gaps are
    // accepted.
    for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
        const LevelRange* above = nullptr;
        QString aboveName;
        for (int l = 0; l < scheme.levels.size(); ++l) {
            auto at = it->constFind(l);
            // A level without a row is passed over; the next one is compared with the last level
            // that had one.
            if (at == it->constEnd()) continue;
            if (above && at->high >= above->low) {
                *error = QStringLiteral("分数线表：%1 的等级 %2（%3-%4）与等级 %5（%6-%7）重叠或次序颠倒。")
                             .arg(it.key(), scheme.levels[l].name, tenthsText(at->low), tenthsText(at->high), aboveName,
                                  tenthsText(above->low), tenthsText(above->high));
                return false;
            }
            above = &*at;
            aboveName = scheme.levels[l].name;
        }
    }
    if (read.isEmpty()) {
        *error = QStringLiteral("分数线表中没有分数线。");
        return false;
    }
    *lines = read;
    return true;
}

bool readChoiceRows(const QList<QStringList>& rows, ChoiceKind kind, QList<ChoiceEntry>* entries, QString* error) {
    int numberAt = -1, classAt = -1, nameAt = -1, choiceAt = -1, firstAt = -1;
    QList<int> secondAt;
    const int header = headerRow(rows, [&](const QStringList& h) {
        numberAt = columnOf(h, {u"学号", u"考号"});
        classAt = columnOf(h, {u"班级"});
        nameAt = columnOf(h, {u"姓名"});
        choiceAt = columnOf(h, {u"选科", u"选科组合", u"科目组合", u"选考科目", u"组合"});
        firstAt = columnOf(h, {u"首选", u"首选科目"});
        // The test runs once per candidate row. The single positions are overwritten each time,
        // but this list would keep columns from rejected rows.
        secondAt.clear();
        for (int c = 0; c < h.size(); ++c)
            if (h[c].startsWith(QStringLiteral("再选"))) secondAt << c;
        return (numberAt >= 0 || nameAt >= 0) && (choiceAt >= 0 || (firstAt >= 0 && !secondAt.isEmpty()));
    });
    if (header < 0) {
        *error = QStringLiteral("选科表应有 学号 或 姓名 一列，以及 选科（或 首选、再选）列。");
        return false;
    }
    QList<ChoiceEntry> read;
    for (int r = header + 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        if (row.join(QString()).trimmed().isEmpty()) continue;
        ChoiceEntry e;
        e.row = r + 1;
        e.number = numberAt < 0 ? QString() : row.value(numberAt).trimmed();
        e.cls = classAt < 0 ? QString() : row.value(classAt).trimmed();
        e.name = nameAt < 0 ? QString() : row.value(nameAt).trimmed();
        QString text;
        // A combination column takes precedence when both forms are present. Otherwise the cells
        // are joined, so 物理, 化学 and 生物 become 物理+化学+生物 and go through the same parser.
        if (choiceAt >= 0) {
            text = row.value(choiceAt).trimmed();
        } else {
            QStringList parts{row.value(firstAt).trimmed()};
            for (int c : secondAt) parts << row.value(c).trimmed();
            text = parts.join(QLatin1Char('+'));
        }
        const QString who = QStringLiteral("选科表第 %1 行%2").arg(e.row).arg(e.name.isEmpty() ? QString() : QLatin1Char(' ') + e.name);
        QString why;
        if (!parseChoice(text, kind, &e.choice, &why)) {
            *error = QStringLiteral("%1：选科“%2”%3。").arg(who, text, why.isEmpty() ? QString() : QStringLiteral("不合 %1 方案：%2").arg(choiceKindText(kind), why));
            return false;
        }
        // The joined text no longer tells which cell held what. With 化学 under 首选 and 物理 under 再选,
        // the parser could still report 物理 as the first subject, so the 首选 cell itself is compared
        // with the result.
        if (choiceAt < 0 && kind == ChoiceKind::FirstAndTwo) {
            const QString given = electiveOf(clean(row.value(firstAt)));
            if (given != e.choice.first) {
                *error = QStringLiteral("%1：首选科目“%2”应为物理或历史。").arg(who, row.value(firstAt).trimmed());
                return false;
            }
        }
        read << e;
    }
    *entries = read;
    return true;
}

ChoicePlan planChoices(const ChoiceGroup& group, const QList<ChoiceEntry>& entries) {
    ChoicePlan plan;
    plan.byBook.resize(group.books.size());
    // Each key keeps a list of student indexes, so that a number or name held by two students
    // shows up as ambiguous.
    QHash<QString, QList<int>> byNumber, byClassName, byName;
    for (int i = 0; i < group.students.size(); ++i) {
        const ChoiceStudent& s = group.students[i];
        if (!s.number.isEmpty()) byNumber[s.number] << i;
        byClassName[s.cls + QLatin1Char('\t') + s.name] << i;
        byName[s.name] << i;
    }
    for (const ChoiceEntry& e : entries) {
        QList<int> found;
        // A key counts only when it leads to exactly one student; with none or several the next is
        // tried. The name alone serves just for rows without number and class, so a row whose
        // number is unknown is not given to a mere namesake.
        if (!e.number.isEmpty()) found = byNumber.value(e.number);
        if (found.size() != 1 && !e.name.isEmpty() && !e.cls.isEmpty()) found = byClassName.value(e.cls + QLatin1Char('\t') + e.name);
        if (found.size() != 1 && e.number.isEmpty() && e.cls.isEmpty() && !e.name.isEmpty()) found = byName.value(e.name);
        if (found.size() != 1) {
            plan.unmatched << QStringLiteral("第 %1 行 %2").arg(e.row).arg(e.name.isEmpty() ? e.number : e.name);
            continue;
        }
        const ChoiceStudent& s = group.students[found.first()];
        // matched counts rows: two rows for one student add 2, and the later combination replaces
        // the earlier.
        plan.byBook[s.book].insert(s.id, e.choice.text());
        ++plan.matched;
    }
    return plan;
}

bool saveChoices(Db& db, const QHash<qint64, QString>& choices, QString* error, bool unlocked) {
    if (choices.isEmpty()) return true;
    if (db.readOnly()) {
        *error = QStringLiteral("成绩册文件是只读的，选科不能保存。");
        return false;
    }
    ProtectionRecord protection;
    if (!unlocked && readProtectionRecord(db, &protection) && protection.etext.trimmed() == QStringLiteral("y")) {
        *error = QStringLiteral("成绩册设有修改保护，选科不能写入；请在 Velmora 中打开这本成绩册、登录后再写。");
        return false;
    }
    // Opened before the tables are ensured, so that creating and filling them belong to one
    // transaction.
    Transaction transaction(db);
    if (!ensureChoiceTables(db, error)) return false;
    {
        // The inner block ends the logged operation before the commit, so its destructor still
        // runs inside the transaction, on an early return as well.
        ChangeLog::Operation op(&db, QStringLiteral("选科"));
        for (auto it = choices.constBegin(); it != choices.constEnd(); ++it) {
            // Replacing depends on au_id being unique in velmora_choice; otherwise a second row
            // would be added.
            const bool ok = it->isEmpty()
                                ? run(db, QStringLiteral("DELETE FROM velmora_choice WHERE au_id = ?"), {it.key()}, error)
                                : run(db, QStringLiteral("INSERT OR REPLACE INTO velmora_choice (au_id, choice) VALUES (?, ?)"),
                                      {it.key(), *it}, error);
            if (!ok) return false;
        }
    }
    return transaction.commit(error);
}

bool saveChoices(const QString& path, const QHash<qint64, QString>& choices, QString* error) {
    if (choices.isEmpty()) return true;
    QString why;
    std::unique_ptr<Db> db = Db::open(path, Db::Mode::ReadWrite, &why);
    // A book whose password was given (--password-file) takes them.
    if (!db || !saveChoices(*db, choices, &why, bookUnlocked(path))) {
        *error = path + QStringLiteral(": ") + why;
        return false;
    }
    return true;
}

bool loadOwnSchemes(const Db& db, QList<Scheme>* schemes, QString* error) {
    // Cleared first, so a failed read leaves an empty list. A book without the table has no
    // schemes of its own, which counts as success.
    schemes->clear();
    if (!hasTable(db, kSchemeTable)) return true;
    QList<QStringList> rows;
    // The order by pos matters: readSchemeTable wants a scheme's rows together and its levels from
    // high to low. The columns stand in the order of its cells.
    Stmt read(db, QStringLiteral("SELECT scheme, kind, level, share, high, low FROM velmora_scheme ORDER BY pos"));
    while (read.next()) {
        QStringList row;
        for (int i = 0; i < 6; ++i) row << read.text(i);
        rows << row;
    }
    if (read.failed()) {
        *error = read.error();
        return false;
    }
    // No rows are accepted here because readSchemeTable treats a table without schemes as an
    // error.
    return rows.isEmpty() || readSchemeTable(rows, schemes, error);
}

QStringList schemeNames(const Db& db) {
    QList<Scheme> own;
    QString ignored;
    // A failed load leaves own empty, and the shipped names are still offered.
    loadOwnSchemes(db, &own, &ignored);
    QStringList names;
    for (const Scheme& s : shippedSchemes() + own)
        if (!names.contains(s.name)) names << s.name;
    return names;
}

bool saveOwnSchemes(Db& db, const QList<Scheme>& schemes, QString* error) {
    if (db.readOnly()) {
        *error = QStringLiteral("成绩册文件是只读的，赋分方案不能保存。");
        return false;
    }
    Transaction transaction(db);
    if (!ensureChoiceTables(db, error)) return false;
    for (const Scheme& s : schemes)
        if (!run(db, QStringLiteral("DELETE FROM velmora_scheme WHERE scheme = ?"), {s.name}, error)) return false;
    const QList<QStringList> rows = schemeTableRows(schemes).mid(1);
    for (const QStringList& row : rows) {
        // Each insert takes the highest pos so far plus one, so the rows keep their order behind
        // the schemes that stayed: after a highest pos of 8 they get 9, 10 and so on, and in an
        // empty table the first gets 1.
        if (!run(db,
                 QStringLiteral("INSERT INTO velmora_scheme (pos, scheme, kind, level, share, high, low) "
                                "VALUES ((SELECT coalesce(max(pos), 0) + 1 FROM velmora_scheme), ?, ?, ?, ?, ?, ?)"),
                 {row[0], row[1], row[2], row[3], row[4].toInt(), row[5].toInt()}, error))
            return false;
    }
    return transaction.commit(error);
}

}  // namespace velmora
