// The first row of a result list that shows a result (sections of sorting, searching or
// messages come before the results).
#pragma once

#include <cstdint>

#include "app/search/screens/ResultsViewController.h"
#include "platform/ui/TableView.h"

namespace guidetest {

inline ui::IndexPath FirstResultRow(ResultsViewController& list) {
  for (int64_t s = 0; s < list.tableView()->numberOfSections(); ++s) {
    if (list.tableView()->numberOfRowsInSection(s) > 0 && list.resultForIndexPath({s, 0})) return {s, 0};
  }
  return {0, 0};
}

}  // namespace guidetest
