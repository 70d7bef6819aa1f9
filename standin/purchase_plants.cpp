/*
 * Translates plant names into kinds and keeps the list of plants behind one mutex. Lookups hand
 * out a new list of kinds, so a caller keeps no reference into the guarded one.
 */
#include "standin/purchase_plants.h"

#include <utility>

namespace tabrix::standin {

// The match is exact, including case; an unknown name gives nullopt.
std::optional<PlantKind> plant_kind_of(const std::string& name) {
  static const std::pair<const char*, PlantKind> kNames[] = {
      {"flow_qty_within", PlantKind::FlowQtyWithin},
      {"flow_qty_beyond", PlantKind::FlowQtyBeyond},
      {"flow_amount_within", PlantKind::FlowAmountWithin},
      {"flow_amount_beyond", PlantKind::FlowAmountBeyond},
      {"vendor_only_in_purchase", PlantKind::VendorOnlyInPurchase},
      {"empty_vendor_name", PlantKind::EmptyVendorName},
      {"halves_differ_net_agrees", PlantKind::HalvesDifferNetAgrees},
      {"vanished_vendor", PlantKind::VanishedVendor},
  };
  for (const auto& [text, kind] : kNames) {
    if (name == text) return kind;
  }
  return std::nullopt;
}

void PurchasePlants::add(Plant plant) {
  std::lock_guard lock(mutex_);
  plants_.push_back(std::move(plant));
}

void PurchasePlants::clear() {
  std::lock_guard lock(mutex_);
  plants_.clear();
}

// Kinds come in the order they were added, and a plant added twice appears twice. The date is
// compared as text, so it must be written as YYYY-MM-DD.
std::vector<PlantKind> PurchasePlants::of(const std::string& store_id, const std::string& date) const {
  std::lock_guard lock(mutex_);
  std::vector<PlantKind> kinds;
  for (const auto& plant : plants_) {
    if (plant.store_id == store_id && plant.date == date) kinds.push_back(plant.kind);
  }
  return kinds;
}

}  // namespace tabrix::standin
