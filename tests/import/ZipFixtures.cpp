/*
 * Packs lists of members into a zip and reads a zip back into such a list with libgsf, so a test
 * can take a workbook apart, swap a part and pack it again. Reading walks the folders depth first
 * and joins their names with slashes, which gives full member names that can be written again as
 * they are.
 */
#include "ZipFixtures.h"

#include <QFile>
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-zip.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>

namespace velmora::test {

void writeZip(const QString& path, const QList<ZipMember>& members)
{
    gsf_init();
    GsfOutput* file = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
    ASSERT_NE(file, nullptr);
    GsfOutfile* zip = gsf_outfile_zip_new(file, nullptr);
    auto write = [](GsfOutput* out, const QByteArray& bytes) {
        gsf_output_write(out, size_t(bytes.size()), reinterpret_cast<const guint8*>(bytes.constData()));
    };
    for (const ZipMember& member : members) {
        GsfOutput* child = gsf_outfile_new_child(zip, member.name.constData(), FALSE);
        write(child, member.bytes);
        // One block of 1 MiB serves the whole run of blanks, so memory use does not grow with it:
        // 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        const QByteArray blanks(1 << 20, ' ');
        for (qint64 left = member.blanks; left > 0; left -= blanks.size()) write(child, blanks.left(qMin<qint64>(left, blanks.size())));
        write(child, member.tail);
        gsf_output_close(child);
        g_object_unref(child);
    }
    // Closing the zip writes its directory of members, so it must follow the last child's close
    // and precede the release of the output file.
    gsf_output_close(GSF_OUTPUT(zip));
    g_object_unref(zip);
    g_object_unref(file);
}

namespace {

void collect(GsfInfile* dir, const QByteArray& folder, QList<ZipMember>* out)
{
    for (int i = 0; i < gsf_infile_num_children(dir); ++i) {
        GsfInput* child = gsf_infile_child_by_index(dir, i);
        const QByteArray name = folder + gsf_infile_name_by_index(dir, i);
        // A plain member can be a GsfInfile too, so the type alone does not mark a folder; a child
        // count below zero means a file.
        if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            collect(GSF_INFILE(child), name + '/', out);
        } else {
            QByteArray bytes(qsizetype(gsf_input_size(child)), '\0');
            gsf_input_read(child, size_t(bytes.size()), reinterpret_cast<guint8*>(bytes.data()));
            out->append({name, bytes});
        }
        g_object_unref(child);
    }
}

}  // namespace

QList<ZipMember> zipMembers(const QString& path)
{
    gsf_init();
    QList<ZipMember> members;
    GsfInput* file = gsf_input_stdio_new(QFile::encodeName(path).constData(), nullptr);
    EXPECT_NE(file, nullptr);
    // EXPECT records the failure but does not return, so a file that cannot be opened ends here
    // with an empty list.
    if (!file) return members;
    GsfInfile* zip = gsf_infile_zip_new(file, nullptr);
    EXPECT_NE(zip, nullptr);
    if (zip) {
        collect(zip, QByteArray(), &members);
        g_object_unref(zip);
    }
    g_object_unref(file);
    return members;
}

}  // namespace velmora::test
