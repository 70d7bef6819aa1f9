#pragma once
// Switchable differences between the vendor purchase summary and the item stock flow of one
// store-day, so that reconciliation has something to find (or, for the tolerances and the
// halves, something it must not report). Without a plant both views agree exactly.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tabrix::standin {

enum class PlantKind {
  FlowQtyWithin,        // the flow moves 0.001 more of one item (inside the tolerance)
  FlowQtyBeyond,        // 0.0011 more (outside)
  FlowAmountWithin,     // the flow costs 0.01 more
  FlowAmountBeyond,     // 0.011 more
  VendorOnlyInPurchase, // the summary has a vendor the flow never saw
  EmptyVendorName,      // the flow names one item's vendor as ""
  HalvesDifferNetAgrees,// the summary adds the same to receipts and returns of one vendor
  VanishedVendor,       // one vendor's documents were cancelled: gone from both views
};

// The planted vendor: the store-day's first vendor (by vendor id) with receipts, else with returns.
struct Plant {
  PlantKind kind = PlantKind::FlowQtyBeyond;
  std::string store_id;
  std::string date;  // YYYY-MM-DD
};

// "flow_qty_within", "flow_qty_beyond", "flow_amount_within", "flow_amount_beyond",
// "vendor_only_in_purchase", "empty_vendor_name", "halves_differ_net_agrees", "vanished_vendor".
std::optional<PlantKind> plant_kind_of(const std::string& name);

// The temporary vendor of VendorOnlyInPurchase.
inline constexpr const char* kPlantedVendorId = "V2999";
inline constexpr const char* kPlantedVendorName = "临时调拨供应商";

class PurchasePlants {
 public:
  void add(Plant plant);
  void clear();
  // The plants of one store-day.
  std::vector<PlantKind> of(const std::string& store_id, const std::string& date) const;

 private:
  mutable std::mutex mutex_;
  std::vector<Plant> plants_;
};

}  // namespace tabrix::standin
