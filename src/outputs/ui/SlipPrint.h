#pragma once

#include <QString>

class QPagedPaintDevice;

namespace velmora {

struct SlipSet;

// The slips on A4 portrait pages: several per page with dashed cut lines between
// them, or one per page. Each slip is a small table, a header row above the
// student's row, in a font made smaller when the subjects would not fit across.
// Returns the number of pages.
int paintSlips(QPagedPaintDevice& device, const SlipSet& set);
void setSlipPageLayout(QPagedPaintDevice& device);

// The slips as a PDF file, whole or not at all.
bool writeSlipsPdf(const QString& path, const SlipSet& set, QString* error);

}  // namespace velmora
