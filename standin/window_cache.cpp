#include "standin/window_cache.h"

namespace tabrix::standin {

WindowKey window_key(const SalesWindow& window, int options) {
  WindowKey key;
  key.store = window.store;
  key.from_ms = window.from_ms;
  key.to_ms = window.to_ms;
  // With the bounds fixed, a later "now" only adds documents: equal counts, equal documents.
  for (const auto& day : window.days)
    for (const auto& doc : day->sales) key.documents += window.includes(doc.time_ms) ? 1 : 0;
  key.days = window.days;
  key.voided = window.voided;
  key.options = options;
  return key;
}

}  // namespace tabrix::standin
