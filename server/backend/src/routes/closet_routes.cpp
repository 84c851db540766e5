// The closet routes: the items of a category, the worn ones, and wearing an item of the account's
// level.

#include <limits>

#include "routes/route_support.h"

namespace zf::server {

using namespace routes;

namespace {

// The column order is a contract with the queries below: id, name, type, file name, then
// optionally the worn flag and the required level. A four-column row comes from the list of worn
// items, so it counts as equipped and its level is given as 0. GetItems selects all six columns. A
// new query must keep this order, since the fields are read by position.
std::vector<Items> ItemsOf(const std::vector<Row>& rows) {
  std::vector<Items> out;
  for (const auto& r : rows) {
    Items i;
    i.id = ToInt(r.integer(0));
    i.name = r.text(1);
    i.type = r.text(2);
    i.filename = r.text(3);
    i.equipped = r.columns.size() > 4 ? r.integer(4) != 0 : true;
    i.required_level = r.columns.size() > 5 ? ToInt(r.integer(5)) : 0;
    out.push_back(std::move(i));
  }
  return out;
}

}  // namespace

HttpReply Backend::GetEquippedItems(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  if (!in.ok()) return Refusal(in.error(), 400);
  auto c = pool_.Borrow();
  Transaction tx(*c, false);
  const auto account = ByDevice(*c, deviceId);
  if (!account) return RecordRefusal(EquippedItemsData{}, kNoAccount);
  EquippedItemsData data;
  data.success = true;
  // The join starts from the equipped rows, so an account that wears nothing gets an empty list
  // with success true, not a refusal.
  data.equipped_items =
      ItemsOf(c->Query("SELECT i.id, i.name, i.type, i.filename FROM equipped e JOIN items i ON i.id = e.item_id "
                       "WHERE e.account_id = $1 ORDER BY i.id",
                       {account->id}));
  tx.Commit();
  return RecordReply(data);
}

HttpReply Backend::GetItems(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  const std::string category = in.Text("category", kMaxDeviceTextBytes);
  if (!in.ok()) return Refusal(in.error(), 400);
  // Checked before a connection is borrowed, so an unknown category costs no database work.
  if (!IsItemType(category)) return RecordRefusal(ItemData{}, "There is no such category.");
  auto c = pool_.Borrow();
  Transaction tx(*c, false);
  const auto account = ByDevice(*c, deviceId);
  if (!account) return RecordRefusal(ItemData{}, kNoAccount);
  ItemData data;
  data.success = true;
  // The account condition belongs in the join's ON part. In the WHERE part it would drop each item
  // the account does not wear, and the closet would list only worn ones. An item without a
  // matching equipped row gets flag 0.
  data.items =
      ItemsOf(c->Query("SELECT i.id, i.name, i.type, i.filename, "
                       "CASE WHEN e.item_id IS NULL THEN 0 ELSE 1 END, i.required_level "
                       "FROM items i LEFT JOIN equipped e ON e.account_id = $1 AND e.item_id = i.id "
                       "WHERE i.type = $2 ORDER BY i.required_level, i.id",
                       {account->id, category}));
  tx.Commit();
  return RecordReply(data);
}

HttpReply Backend::EquipItem(BodyReader& in) {
  const std::string deviceId = in.Text("device_id", kMaxIdBytes, false);
  // The upper bound keeps the id within int, the type in which ItemsOf hands ids to the game.
  const int64_t itemId = in.Number("item_id", 0, std::numeric_limits<int>::max());
  if (!in.ok()) return Refusal(in.error(), 400);
  auto c = pool_.Borrow();
  Transaction tx(*c, true);
  const auto account = ByDevice(*c, deviceId);
  if (!account) return RecordRefusal(EquipItemData{}, kNoAccount);
  const auto item = c->Query("SELECT name, type, required_level FROM items WHERE id = $1", {itemId});
  if (item.empty()) return RecordRefusal(EquipItemData{}, "That item does not exist.");
  const std::string& name = item[0].text(0);
  const std::string& type = item[0].text(1);
  if (!IsItemType(type)) return RecordRefusal(EquipItemData{}, "That item cannot be worn.");
  // Levels count from 0 here, while the message counts from 1. An item with required level 4 is
  // refused at level 3 with "Reach level 5", and is allowed at level 4.
  const int64_t required = item[0].integer(2);
  if (LevelProgress::For(account->experience).level < required)
    return RecordRefusal(EquipItemData{}, "Reach level " + std::to_string(required + 1) + " to wear " + name + ".");
  // An account has one equipped row per type, so wearing an item replaces the one of the same type
  // and leaves the other types alone. Wearing the same item again changes nothing.
  c->Query(
      "INSERT INTO equipped (account_id, type, item_id) VALUES ($1, $2, $3) "
      "ON CONFLICT (account_id, type) DO UPDATE SET item_id = excluded.item_id",
      {account->id, type, itemId});
  tx.Commit();
  return RecordReply(EquipItemData{true, name + " equipped.", true});
}

}  // namespace zf::server
