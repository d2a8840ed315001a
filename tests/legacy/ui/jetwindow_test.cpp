/*
 * Drives the main window over Jet books with scripted dialogs: opening one asks whether to convert
 * it, and the column import reads one where it lies. Answers are queued before the action that
 * needs them, since the dialogs come up while that action runs. The tests then look at the
 * prompts, at the window and its state, and at the bytes and names in the folder, so that a
 * refusal or failure can be seen to leave the files unchanged.
 */
#include <QDateTime>
#include <QFileInfo>

#include "../JetFixtures.h"
#include "MainWindowFixture.h"
#include "app/ui/ImportColumnWindow.h"
#include "gradebook/RecordSet.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// Adds shortcuts to the main window fixture, which supplies the window, its state, the scripted
// dialogs and the temporary folder.
class JetWindowTest : public MainWindowTest {
protected:
    // Makes the copy at the moment of the call, so tests that lock the folder must call it first.
    QString gbkBook() { return copyJet("jet3-gbk-dizhibo.mdb", dir.path(u"地址薄.vmb"_s)); }
    // Rows and columns count from 0: grid(1, 0) is the first column of the second student.
    QString grid(int row, int column) const { return state->data1.textAt(row, column); }
    QStringList messages() const { return dialogs.messageTexts(); }
};

TEST_F(JetWindowTest, YesConvertsAndOpensUnderTheOriginalName) {
    const QString book = gbkBook();
    dialogs.answer(Answer::Yes);
    open(book);
    ASSERT_EQ(dialogs.prompts.size(), 2);  // the file dialog, then the question
    const Prompt& question = dialogs.prompts[1];
    EXPECT_EQ(question.buttons, Buttons::YesNo);
    EXPECT_TRUE(question.text.contains(u"旧格式"_s)) << question.text.toStdString();
    // The question must name the file under which the old book will be kept, before the user
    // agrees.
    EXPECT_TRUE(question.text.contains(u"“地址薄.旧格式.vmb”"_s)) << question.text.toStdString();

    // The path stays the one chosen in the file dialog, although the file there is now the
    // converted book and the Jet file lies beside it.
    EXPECT_EQ(state->bookPath, book);
    EXPECT_EQ(state->bookName, u"地址薄"_s);
    EXPECT_EQ(window->grid()->caption(), u"地址薄  [共2人]"_s);
    EXPECT_EQ(grid(1, 0), u"张三李x"_s);
    EXPECT_EQ(window->windowTitle(), u"Velmora---"_s + book);
    EXPECT_EQ(fileBytes(dir.path(u"地址薄.旧格式.vmb"_s)),
              fileBytes(jetFixture("jet3-gbk-dizhibo.mdb")));
    // After the conversion the book can be edited, which a Jet book opened for reading cannot.
    EXPECT_FALSE(state->data1.readOnly());
}

TEST_F(JetWindowTest, NoChangesNothing) {
    const QString native = makeSingleBook(dir.path(u"三一班.vmb"_s));
    // A book is open beforehand, so the test can show that No leaves it open and the title
    // unchanged.
    open(native);
    const QString book = gbkBook();
    dialogs.answer(Answer::No);
    open(book);
    EXPECT_EQ(state->bookPath, native);
    EXPECT_EQ(window->windowTitle(), u"Velmora---"_s + native);
    EXPECT_EQ(fileBytes(book), fileBytes(jetFixture("jet3-gbk-dizhibo.mdb")));
    EXPECT_EQ(folderListing(dir.root()), QStringList({u"三一班.vmb"_s, u"地址薄.vmb"_s}));
}

// Books that cannot be converted are said so before any question; the file stays.
TEST_F(JetWindowTest, UnconvertibleBooksGetAClearMessage) {
    const QByteArray generic = fileBytes(jetFixture("jet3-generic.mdb"));
    // The first file is sound Jet but has no 地址薄 table; the second lost its last 1000 bytes. Both
    // must fail before a conversion is offered.
    const struct {
        QString name;
        QByteArray bytes;
        QString says;
    } cases[] = {
        {u"无成绩表.vmb"_s, generic, u"没有成绩表“地址薄”"_s},
        {u"截断.vmb"_s, generic.left(generic.size() - 1000), u"不完整"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir.path(c.name);
        writeBytes(path, c.bytes);
        // Drops the prompts of the case before, so that the count of one belongs to this book. No
        // answer is queued, as no question should appear.
        dialogs.clear();
        open(path);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages()[0].startsWith(u"无法打开成绩册："_s + path))
            << messages()[0].toStdString();
        EXPECT_TRUE(messages()[0].contains(c.says)) << messages()[0].toStdString();
        EXPECT_TRUE(messages()[0].contains(u"文件没有被改动"_s));
        EXPECT_EQ(fileBytes(path), c.bytes);
        // Stays 0 because no book was opened.
        EXPECT_EQ(state->bookKind, 0);
    }
    // The two files written above and nothing beside them: no kept copy and no temporary file.
    EXPECT_EQ(folderListing(dir.root()).size(), 2);
}

TEST_F(JetWindowTest, ReadOnlyFolderIsSaid) {
    const QString book = gbkBook();
    setFolderReadOnly(dir.root(), true);
    dialogs.answer(Answer::Yes);
    open(book);
    // Restored before the first ASSERT, which would leave the test early and the folder locked.
    setFolderReadOnly(dir.root(), false);
    ASSERT_FALSE(messages().isEmpty());
    // The last message is the one checked, because the question comes first and the failure is
    // known only after Yes.
    EXPECT_TRUE(messages().last().contains(u"只读"_s)) << messages().last().toStdString();
    EXPECT_TRUE(messages().last().contains(u"原文件没有被改动"_s));
    EXPECT_EQ(fileBytes(book), fileBytes(jetFixture("jet3-gbk-dizhibo.mdb")));
    EXPECT_EQ(folderListing(dir.root()), QStringList{u"地址薄.vmb"_s});
    EXPECT_EQ(state->bookKind, 0);
}

// The column import shows a Jet book as it is, read where it lies.
TEST_F(JetWindowTest, ColumnImportReadsAJetSourceWithoutWritingIt) {
    open(makeSingleBook(dir.path(u"三一班.vmb"_s), {{{u"学号"_s, u"3010"_s}}}));
    // A folder apart from the open book, so its listing shows whatever the import might write next
    // to the source.
    TempFolder sourceDir;
    const QString source = copyJet("jet3-gbk-dizhibo.mdb", sourceDir.path(u"旧.vmb"_s));
    const QDateTime modified = QFileInfo(source).lastModified();
    clickHeader(10);
    // The answer and the chosen file have to be in place before trigger, which runs through the
    // dialogs before it returns.
    dialogs.answer(Answer::Yes);
    dialogs.choose(source);
    trigger(u"daoru");
    auto* form2 = find<ImportColumnWindow>(u"Form2");
    ASSERT_TRUE(form2);
    // The caption carries the path of the Jet file itself, not that of some converted copy.
    EXPECT_EQ(form2->grid()->caption(), source);
    // The import window's own record set, found by object name; the main window's data is a
    // different one.
    auto* data = form2->findChild<RecordSet*>(u"Data1"_s);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->recordCount(), 2);
    EXPECT_EQ(data->textAt(1, 0), u"张三李x"_s);
    // Closed before the file is compared, so anything written on closing would be noticed too.
    form2->close();
    EXPECT_EQ(fileBytes(source), fileBytes(jetFixture("jet3-gbk-dizhibo.mdb")));
    EXPECT_EQ(QFileInfo(source).lastModified(), modified);
    EXPECT_EQ(folderListing(sourceDir.root()), QStringList{u"旧.vmb"_s});
}

}  // namespace
