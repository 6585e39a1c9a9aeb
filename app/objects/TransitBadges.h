// The small coloured badges with transit line numbers that result lists and the info
// panel show: a row of badges for the lines at a stop, and single badges for a line or a
// route relation. Text is white on dark line colours and black on light ones.
//
// Thread safety: main thread only, like the views.
#pragma once

#include <memory>

#include "app/objects/TransitInfo.h"

namespace ui {
class Label;
class View;
}  // namespace ui

// Fills the view with a badge per line of the stop, as many as fit: the named direct
// lines, then the unnamed ones, then after a gap the area lines; a line whose ref and
// colour already show in its list is left out, as is the given line.
void LayoutTransitLineBadges(ui::View& view, const PublicTransit::StopInfo& stop,
                             const PublicTransit::LineInfo* leaveOut);
void ConfigureTransitLineBadge(ui::Label& label, const PublicTransit::LineInfo& line);
// The relation's "ref" on its colour; false, clearing the label, without a relation.
bool ConfigureRouteBadge(ui::Label& label, const map_obj_t* relation);
// A round badge label of the height at the origin, its text shrinking to fit.
std::shared_ptr<ui::Label> MakeTransitLineBadgeLabel(double height);
