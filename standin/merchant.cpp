/*
 * Builds a made-up merchant once, in the constructor, from a seed and a shape. Categories must
 * exist before items, because each item keeps the index of its category and takes part of its name
 * from it. The core and extended lists in turn hold positions in the item vector, so neither
 * vector may be reordered afterwards. Variation comes from hashes with a different tag number per
 * purpose and from one random stream, so the same seed and shape give the same merchant again.
 */
#include "standin/merchant.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "standin/random.h"

namespace tabrix::standin {

namespace {

struct ParentSpec {
  const char* code;
  const char* name;
  std::vector<const char*> children;
};

// "其他" sits under several parents (one name, different parents); "果汁" appears twice
// under "饮料" with two codes, as the service's data really holds.
const std::vector<ParentSpec>& parent_specs() {
  static const std::vector<ParentSpec> specs = {
      {"01", "饮料", {"果汁", "碳酸饮料", "茶饮料", "饮用水", "其他", "果汁"}},
      {"02", "零食", {"饼干", "膨化食品", "糖果", "坚果炒货", "其他"}},
      {"03", "粮油", {"大米", "食用油", "面粉", "调味品"}},
      {"04", "日用品", {"纸品", "清洁用品", "厨房用品", "其他"}},
      {"05", "生鲜", {"水果", "蔬菜", "肉禽", "水产", "熟食"}},
      {"06", "酒水", {"啤酒", "白酒", "葡萄酒"}},
      {"07", "个护", {"洗发护发", "口腔护理", "沐浴用品", "面部护理", "其他"}},
      {"08", "乳品", {"牛奶", "酸奶", "奶粉"}},
  };
  return specs;
}

// A vendor's position gives its id: the fourth name gets V2003. Reordering the list moves ids to
// other vendors, and the blanks around some names reach the items untouched.
const std::array<const char*, 12> kVendorNames = {
    "杭州味全食品有限公司", "  鲜丰果业 ", "上海光明乳业配送中心", " 华润饮品", "浙江农夫山泉销售公司", "宁波副食品批发部",
    "金龙鱼粮油浙江分公司", "维达纸业华东仓", "海天调味品经销处", "青岛啤酒杭州公司", "宝洁日化代理", "本地蔬菜合作社"};

const std::array<const char*, 16> kBrands = {"农夫", "康师傅", "统一", "旺旺", "乐事", "金龙鱼", "维达", "海天",
                                              "青岛", "光明", "伊利", "蒙牛", "高露洁", "海飞丝", "良品", "鲜丰"};

struct StoreSpec {
  const char* name;
  const char* city;
  const char* region;
};
// The position in this table is the store's index. The first row becomes the head store, and
// accounts refer to their stores by the same index.
const std::array<StoreSpec, 13> kStoreSpecs = {{
    {"维尔莫拉总店", "杭州市", "上城区"},   {"西湖文化广场店", "杭州市", "西湖区"}, {"滨江星光店", "杭州市", "滨江区"},
    {"萧山机场店", "杭州市", "萧山区"},     {"余杭未来城店", "杭州市", "余杭区"},   {"拱墅运河店", "杭州市", "拱墅区"},
    {"临平万达店", "杭州市", "临平区"},     {"西湖旗舰店", "杭州市", "西湖区"},     {"钱塘大学城店", "杭州市", "钱塘区"},
    {"富阳银泰店", "杭州市", "富阳区"},     {"宁波天一店", "宁波市", "海曙区"},     {"", "绍兴市", "越城区"},
    {"嘉兴南湖店", "嘉兴市", "南湖区"},
}};

// Must follow its row if the table is reordered: index 7 is 西湖旗舰店, whose name matches the code set
// in make_stores().
constexpr int kChineseCodeStore = 7;  // its system code is Chinese

}  // namespace

Merchant::Merchant(std::uint64_t seed, MerchantShape shape) : seed_(seed), shape_(shape) {
  make_stores();
  make_accounts();
  make_categories();
  make_items();
}

void Merchant::make_stores() {
  // Gives 19-digit ids that still fit 64 bits. They lie far above 2^53, so a reader that turned
  // them into doubles would lose digits; they are kept as text. Stores are 17 apart, which makes
  // each id unique within the merchant.
  const std::uint64_t base = 1600000000000000000ULL + (hash_parts({seed_, 1}) % 100000) * 1000;
  for (size_t i = 0; i < static_cast<size_t>(std::max(shape_.stores, 1)); ++i) {
    const bool named = i < kStoreSpecs.size();
    const StoreSpec spec = named ? kStoreSpecs[i] : StoreSpec{"", "杭州市", "上城区"};
    Store store;
    store.id = std::to_string(base + i * 17 + 1);
    // Past the table the number counts from 1, so index 13 becomes 连锁14号店. The test is on the
    // index and not on an empty name, because one row of the table has an empty name of its own.
    store.name = named ? spec.name : "连锁" + std::to_string(i + 1) + "号店";
    store.sys_code = static_cast<int>(i) == kChineseCodeStore ? "西湖旗舰" : std::to_string(60100 + i);
    store.province = "浙江省";
    store.city = spec.city;
    store.region = spec.region;
    store.address = std::string(spec.region) + "人民路" + std::to_string(10 + i * 3) + "号";
    store.area_code = "3301";
    store.tag = i % 3 == 0 ? "直营" : "加盟";
    store.store_type = i == 0 ? 2 : 1;
    stores_.push_back(std::move(store));
  }
}

void Merchant::make_accounts() {
  accounts_.push_back({AccountKind::Head, kHeadUser, kHeadPassword, "王经理", 0});
  accounts_.push_back({AccountKind::Branch, kBranchUser, kBranchPassword, "李店长", 2});
  accounts_.push_back({AccountKind::Employee, kEmployeeUser, kEmployeePassword, "收银员张敏", 1});
}

// A child's code is its parent's code plus its two-digit position: the two 果汁 entries under 01
// become 0101 and 0106. Inserting a child in the middle therefore renumbers those after it.
void Merchant::make_categories() {
  for (const auto& parent : parent_specs()) {
    int child_number = 1;
    for (const char* child : parent.children) {
      char code[32];
      std::snprintf(code, sizeof code, "%s%02d", parent.code, child_number++);
      categories_.push_back({code, child, parent.code, parent.name, false});
    }
  }
  // The long tail has parent code 99, which no listed parent uses. It is appended last, so the
  // everyday categories keep their indexes whatever the size of the tail.
  for (int i = 1; i <= shape_.long_tail_items; ++i) {
    char code[32];
    char name[64];
    std::snprintf(code, sizeof code, "99%04d", i);
    std::snprintf(name, sizeof name, "长尾品类%04d", i);
    categories_.push_back({code, name, "99", "长尾商品", true});
  }
}

void Merchant::make_items() {
  // All items draw from this one stream in order. An added, removed or moved draw changes the
  // items that follow, even with the same seed.
  Rng rng(hash_parts({seed_, 2}));
  const std::uint64_t id_base = 1700000000ULL + (hash_parts({seed_, 3}) % 100000) * 10000;
  auto add_item = [&](int category, bool extended) {
    const auto& cat = categories_[static_cast<size_t>(category)];
    const int n = static_cast<int>(items_.size());
    Item item;
    item.category = category;
    item.extended = extended;
    // Fresh goods are sold by weight, except cooked food, which gets a barcode and a unit like
    // packed goods.
    item.weighed = cat.parent_code == "05" && cat.name != "熟食";
    const size_t brand = static_cast<size_t>(rng.between(0, kBrands.size() - 1));
    const size_t vendor = static_cast<size_t>(rng.between(0, kVendorNames.size() - 1));
    item.brand_id = "B" + std::to_string(100 + brand);
    item.brand_name = kBrands[brand];
    item.vendor_id = "V" + std::to_string(2000 + vendor);
    item.vendor_name = kVendorNames[vendor];
    item.id = std::to_string(id_base + static_cast<std::uint64_t>(n) * 13);
    if (item.weighed) {
      item.code = std::to_string(2100000 + n);
      if (rng.percent(40)) item.id.clear();  // the counter scale only knows the code
      item.unit = "千克";
      item.spec = "散装";
    } else {
      // The number after 69 runs from 10000000000 to 99999999998, so the barcode has 13 digits for
      // every n.
      item.code = "69" + std::to_string(10000000000ULL + hash_parts({seed_, 4, static_cast<std::uint64_t>(n)}) % 89999999999ULL);
      item.unit = rng.percent(80) ? "个" : "盒";
      static const std::array<const char*, 6> specs = {"500ml", "1L", "250g", "100g", "12只装", "单支"};
      item.spec = specs[static_cast<size_t>(rng.between(0, specs.size() - 1))];
    }
    item.self_num = "A" + std::to_string(10000 + n);
    item.name = item.brand_name + cat.name + " " + item.spec + (n % 7 == 0 ? "（促销装）" : "");
    item.item_type = "普通商品";
    item.retail_cents = rng.between(150, 19900);
    // Whole cents, rounded down: a retail price of 199 at 70 percent gives 139. The share stays
    // below 100 percent, so no generated item costs more than it sells for.
    item.purchase_cents = item.retail_cents * rng.between(60, 85) / 100;
    item.consignment = rng.percent(5);
    const int index = static_cast<int>(items_.size());
    (extended ? extended_items_ : core_items_).push_back(index);
    items_.push_back(std::move(item));
  };
  for (size_t c = 0; c < categories_.size(); ++c) {
    // A long-tail category gets exactly one item, so the number of extended items equals the
    // number of these categories.
    if (categories_[c].extended) {
      add_item(static_cast<int>(c), true);
      continue;
    }
    const auto count = rng.between(6, 12);
    for (int k = 0; k < count; ++k) add_item(static_cast<int>(c), false);
  }
  // The open-price line of the till: neither id nor code.
  Item open_price;
  open_price.name = "无码商品";
  open_price.unit = "个";
  open_price.item_type = "普通商品";
  // Index 0 is the fallback. The loop looks for 其他 under parent 04 and compares the parent too,
  // since that name alone occurs under several parents.
  open_price.category = 0;
  for (size_t c = 0; c < categories_.size(); ++c)
    if (categories_[c].parent_code == "04" && categories_[c].name == "其他") open_price.category = static_cast<int>(c);
  open_price.retail_cents = 1000;
  open_price.purchase_cents = 700;
  // Added to items_ but to neither index list, so code that picks from the core or extended range
  // does not meet it; it is reached through this index.
  open_price_item_ = static_cast<int>(items_.size());
  items_.push_back(std::move(open_price));
}

int Merchant::store_index(const std::string& store_id) const {
  for (size_t i = 0; i < stores_.size(); ++i)
    if (stores_[i].id == store_id) return static_cast<int>(i);
  return -1;
}

// The pointer leads into accounts_, which is filled in the constructor and not changed later. It
// must not outlive the merchant.
const Account* Merchant::find_account(const std::string& username) const {
  for (const auto& account : accounts_)
    if (account.username == username) return &account;
  return nullptr;
}

}  // namespace tabrix::standin
