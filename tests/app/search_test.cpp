/*
 * Checks how students are found and sorted and how the list of recent books is kept. The Search
 * fixture fills a book with eight students, binds a RecordSet to it and builds a StudentIndex from
 * that; find() gives row numbers, which names() turns back into names through the same record set.
 * The pinyin and recent-books tests work on plain strings and lists.
 */
#include <gtest/gtest.h>

#include "TestBooks.h"
#include "NumberedStudent.h"
#include "app/RecentBooks.h"
#include "app/StudentSearch.h"
#include "core/Pinyin.h"
#include "gradebook/RecordSet.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

class Search : public ::testing::Test {
protected:
    // The order of entry matters to the tests: 301 stands after 3010 and 3011, so an exact match
    // put first cannot come from row order. The index is built last because it reads the bound
    // records.
    void SetUp() override {
        book = makeSingleBook(dir.path(u"三一班.vmb"_s),
                              {numberedStudent(u"3010"_s, u"张三"_s), numberedStudent(u"3011"_s, u"李四"_s),
                               numberedStudent(u"301"_s, u"张三丰"_s), numberedStudent(u"转学"_s, u"王五"_s),
                               numberedStudent(u"3013"_s, u"安娜"_s), numberedStudent(u""_s, u"阿明"_s),
                               numberedStudent(u"3015"_s, u"赵六"_s), numberedStudent(u"3016"_s, u"Lily 王"_s)});
        ASSERT_TRUE(records.bind(book));
        index.rebuild(records);
    }
    QStringList names(const std::vector<int>& rows) const {
        QStringList out;
        for (int row : rows) out << records.textAt(row, records.fieldIndex(u"姓名"_s));
        return out;
    }
    // Reads the rows in the order the record set shows them, while columnText() reads the file.
    // The sorting test needs both to tell them apart.
    QStringList nameColumn() const {
        QStringList out;
        for (int row = 0; row < records.recordCount(); ++row)
            out << records.textAt(row, records.fieldIndex(u"姓名"_s));
        return out;
    }

    TempFolder dir;
    QString book;
    RecordSet records;
    StudentIndex index;
};

}  // namespace

TEST(Pinyin, InitialsOfChineseLatinAndDigits) {
    // Latin letters are lowered and kept whole, digits stay, and blanks and brackets are dropped:
    // 王 五（借读） gives wwjd.
    const std::pair<QString, QString> cases[] = {
        {u"张三"_s, u"zs"_s},   {u"欧阳娜娜"_s, u"oynn"_s}, {u"阿明"_s, u"am"_s},
        {u"李A娜"_s, u"lan"_s}, {u"Lily 王"_s, u"lilyw"_s}, {u"王 五（借读）"_s, u"wwjd"_s},
        {u""_s, u""_s},         {u"3班"_s, u"3b"_s},
    };
    for (const auto& [name, initials] : cases) EXPECT_EQ(pinyinInitials(name), initials) << name.toStdString();
}

TEST_F(Search, FindsByNumberNameOrInitials) {
    struct Case {
        QString text;
        QStringList found;
    };
    // Names match anywhere, as 三 finds 张三, but initials only from their start: w finds 王五 and not
    // Lily 王, whose initials are lilyw. Case and outer blanks do not count, and blank text finds
    // nobody.
    const Case cases[] = {
        {u"zs"_s, {u"张三"_s, u"张三丰"_s}},
        {u"ZSF"_s, {u"张三丰"_s}},
        {u"张三"_s, {u"张三"_s, u"张三丰"_s}},
        {u"三"_s, {u"张三"_s, u"张三丰"_s}},
        // an exact number first, then the numbers it starts
        {u"301"_s, {u"张三丰"_s, u"张三"_s, u"李四"_s, u"安娜"_s, u"赵六"_s, u"Lily 王"_s}},
        {u"3011"_s, {u"李四"_s}},
        {u"转学"_s, {u"王五"_s}},
        {u"lily"_s, {u"Lily 王"_s}},
        {u" am "_s, {u"阿明"_s}},
        {u"w"_s, {u"王五"_s}},
        {u"xyz"_s, {}},
        {u""_s, {}},
        {u"  "_s, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(index.find(c.text)), c.found) << c.text.toStdString();
}

TEST_F(Search, SortsNamesInPinyinOrderAndBack) {
    ASSERT_TRUE(sortByNamePinyin(records, false));
    // Chinese names come first, in dictionary order, as ICU orders Chinese text.
    EXPECT_EQ(nameColumn(), (QStringList{u"阿明"_s, u"安娜"_s, u"李四"_s, u"王五"_s, u"张三"_s, u"张三丰"_s,
                                         u"赵六"_s, u"Lily 王"_s}));
    EXPECT_EQ(records.position(), 0);
    ASSERT_TRUE(sortByNamePinyin(records, true));
    EXPECT_EQ(nameColumn().mid(0, 2), (QStringList{u"Lily 王"_s, u"赵六"_s}));
    // The order lives in the view only; the file keeps the students as entered.
    EXPECT_EQ(columnText(book, u"姓名"_s).first(), u"张三"_s);
    // Drops the sorted source; the requery then brings back the order of entry.
    records.setTableSource();
    ASSERT_TRUE(records.requery());
    EXPECT_EQ(nameColumn().first(), u"张三"_s);
}

TEST(RecentBooks, NewestFirstEightAtMostNoFileTwice) {
    TempFolder dir;
    QStringList list;
    for (int i = 1; i <= 10; ++i) list = withRecentBook(list, dir.path(u"b%1.vmb"_s.arg(i)));
    ASSERT_EQ(list.size(), kRecentBookCount);
    EXPECT_TRUE(list.first().endsWith(u"b10.vmb"_s));
    // Ten books were added and eight are kept, so b1 and b2 have fallen off the end.
    EXPECT_TRUE(list.last().endsWith(u"b3.vmb"_s));
    // The same file by another spelling moves up instead of standing twice.
    list = withRecentBook(list, dir.root() + u"/sub/../b5.vmb"_s);
    EXPECT_EQ(list.size(), kRecentBookCount);
    EXPECT_TRUE(list.first().endsWith(u"b5.vmb"_s));
    EXPECT_EQ(list.filter(u"b5.vmb"_s).size(), 1);
    list = withoutRecentBook(list, dir.path(u"b5.vmb"_s));
    EXPECT_EQ(list.size(), kRecentBookCount - 1);
    EXPECT_TRUE(list.filter(u"b5.vmb"_s).isEmpty());
}
