#pragma once
// The generated merchant: its stores, its logins and its goods catalogue, all
// deterministic from one seed.
#include <cstdint>
#include <string>
#include <vector>

namespace tabrix::standin {

struct Store {
  std::string id;
  std::string name;      // one store of the merchant has an empty name, as the service allows
  std::string sys_code;  // one store's system code is Chinese
  std::string province, city, region, address, area_code, tag;
  int store_type = 1;    // 2 = head store, 1 = branch
};

enum class AccountKind { Head, Branch, Employee };

struct Account {
  AccountKind kind;
  std::string username;   // an employee logs in as "merchant:number"
  std::string password;
  std::string chinese_name;
  int store_index = 0;     // the store the login belongs to
};

struct Category {
  std::string code, name, parent_code, parent_name;
  bool extended = false;  // only sold on big days
};

struct Item {
  std::string id;    // empty: sold by code only (fresh goods weighed at the counter)
  std::string code;  // barcode; empty together with id for the open-price line
  std::string self_num, name, spec, unit, item_type;
  int category = 0;  // index into Merchant::categories()
  std::string brand_id, brand_name;
  std::string vendor_id, vendor_name;  // vendor_name as the service stores it, blanks included
  std::int64_t retail_cents = 0;
  std::int64_t purchase_cents = 0;
  bool weighed = false;      // quantities in fractions of a kilogram
  bool consignment = false;  // joint-operation goods: their takings count as lyAmt
  bool extended = false;     // only sold on big days
};

// Demo logins; the README lists them.
inline constexpr const char* kHeadUser = "vm_head";
inline constexpr const char* kHeadPassword = "Velmora@2024";
inline constexpr const char* kBranchUser = "vm_branch";
inline constexpr const char* kBranchPassword = "Branch@2024";
inline constexpr const char* kEmployeeUser = "vm_head:8001";
inline constexpr const char* kEmployeePassword = "Staff@8001";

// How big the generated merchant is: the demo's thirteen stores and long tail, or more for
// benchmarks (stores past the thirteen named ones are numbered branches).
struct MerchantShape {
  int stores = 13;
  int long_tail_items = 2400;  // items sold only on big days, one category each
};

class Merchant {
 public:
  explicit Merchant(std::uint64_t seed, MerchantShape shape = {});

  std::uint64_t seed() const { return seed_; }
  const std::vector<Store>& stores() const { return stores_; }  // index 0 is the head store
  const std::vector<Account>& accounts() const { return accounts_; }
  const std::vector<Category>& categories() const { return categories_; }
  const std::vector<Item>& items() const { return items_; }
  // Indexes into items(): the everyday range, and the long tail sold only on big days.
  const std::vector<int>& core_items() const { return core_items_; }
  const std::vector<int>& extended_items() const { return extended_items_; }
  int open_price_item() const { return open_price_item_; }  // neither id nor code

  // -1 when unknown.
  int store_index(const std::string& store_id) const;
  const Account* find_account(const std::string& username) const;

 private:
  void make_stores();
  void make_accounts();
  void make_categories();
  void make_items();

  std::uint64_t seed_;
  MerchantShape shape_;
  std::vector<Store> stores_;
  std::vector<Account> accounts_;
  std::vector<Category> categories_;
  std::vector<Item> items_;
  std::vector<int> core_items_, extended_items_;
  int open_price_item_ = -1;
};

}  // namespace tabrix::standin
