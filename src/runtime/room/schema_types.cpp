/*
 * Builds the field tables used to decode a room's state and compares them with what the game
 * declares. ReadReflection decodes the server's handshake through SchemaState, using the fixed
 * table of ReflectionTypes, and turns the resulting values into classes. ParseRoomDeclaration
 * reads the game's side from JSON. CompareSchemas then walks both sides from their root records
 * and returns one text per difference, while PayloadMatches checks a single message against its
 * declared fields. The two readers return nullopt on failure and write the reason only when error
 * is not null.
 */
#include "runtime/room/schema_types.h"

#include <cmath>

#include <nlohmann/json.hpp>
#include <set>

#include "platform/room.h"
#include "runtime/room/schema_state.h"

namespace zf {

namespace {

SchemaField Primitive(const char* name, PrimitiveType type, const char* typeName) {
  SchemaField f;
  f.name = name;
  f.kind = FieldKind::Primitive;
  f.primitive = type;
  f.typeName = typeName;
  return f;
}

SchemaField Collection(const char* name, FieldKind kind, int child) {
  SchemaField f;
  f.name = name;
  f.kind = kind;
  f.childType = child;
  // Fixed text, which fits because ReflectionTypes asks for arrays only; another kind would need
  // its own name here.
  f.typeName = "array";
  return f;
}

// On failure out is left untouched, and ReadReflection relies on this: the value it set beforehand
// (0 for the root type, -1 for a referenced type) stays as the default. A double of 3.0 gives 3,
// while 3.5 is refused.
bool ToInt(const RoomValue& v, int64_t& out) {
  if (auto* i = std::get_if<int64_t>(&v.value)) {
    out = *i;
    return true;
  }
  // A whole double inside int64's range reads as that integer; any other (a fraction, NaN, one
  // beyond the range, whose conversion would be undefined) is not an index or id.
  if (auto* d = std::get_if<double>(&v.value)) {
    // The upper bound is exclusive because 2^63 does not fit int64_t, while -2^63 does. The range
    // test is negated so that NaN, which fails both comparisons, is refused before the cast.
    if (!(*d >= -9223372036854775808.0 && *d < 9223372036854775808.0) || std::floor(*d) != *d) return false;
    out = static_cast<int64_t>(*d);
    return true;
  }
  return false;
}

// The result points into the map, so it is valid only while that map lives and the entry stays in
// it. Null means the field is absent, which callers treat apart from a value of the wrong kind.
const RoomValue* Field(const RoomMap& m, const char* name) {
  auto it = m.find(name);
  return it == m.end() ? nullptr : &it->second;
}

}  // namespace

// Describes the handshake itself: class 0 lists the types, class 1 is one type and class 2 is one
// of its fields, linked by the last argument of Collection. A field's position in its list is its
// wire index, so reordering or inserting entries would make the handshake decode wrongly. The
// table is built once, on the first call.
const SchemaTypes& ReflectionTypes() {
  static const SchemaTypes types = [] {
    SchemaTypes t;
    t.rootType = 0;
    t.classes[0] = {0,
                    {Collection("types", FieldKind::Array, 1), Primitive("rootType", PrimitiveType::Number, "number")}};
    t.classes[1] = {
        1,
        {Primitive("id", PrimitiveType::Number, "number"), Primitive("extendsId", PrimitiveType::Number, "number"),
         Collection("fields", FieldKind::Array, 2)}};
    t.classes[2] = {
        2,
        {Primitive("name", PrimitiveType::String, "string"), Primitive("type", PrimitiveType::String, "string"),
         Primitive("referencedType", PrimitiveType::Number, "number")}};
    return t;
  }();
  return types;
}

// Names must match exactly, including case. None means the name is unknown, and callers use it to
// tell a primitive from anything else.
PrimitiveType PrimitiveFromName(const std::string& name) {
  static const std::map<std::string, PrimitiveType> kNames = {
      {"string", PrimitiveType::String},   {"number", PrimitiveType::Number}, {"boolean", PrimitiveType::Boolean},
      {"int8", PrimitiveType::Int8},       {"uint8", PrimitiveType::Uint8},   {"int16", PrimitiveType::Int16},
      {"uint16", PrimitiveType::Uint16},   {"int32", PrimitiveType::Int32},   {"uint32", PrimitiveType::Uint32},
      {"int64", PrimitiveType::Int64},     {"uint64", PrimitiveType::Uint64}, {"float32", PrimitiveType::Float32},
      {"float64", PrimitiveType::Float64},
  };
  auto it = kNames.find(name);
  return it == kNames.end() ? PrimitiveType::None : it->second;
}

std::optional<SchemaTypes> ReadReflection(const uint8_t* data, size_t size, std::string* error) {
  auto fail = [&](std::string what) -> std::optional<SchemaTypes> {
    if (error) *error = "schema handshake: " + what;
    return std::nullopt;
  };
  // SchemaState takes shared ownership of its types, so the table is copied once into a shared
  // pointer that later calls reuse.
  static const auto kReflection = std::make_shared<const SchemaTypes>(ReflectionTypes());
  SchemaState state(kReflection);
  std::string why;
  if (!state.Apply(data, size, nullptr, &why)) return fail(why);
  // The pointers taken from here on refer into this view, so state has to live until the whole
  // description has been copied into out.
  const RoomMap& root = state.view();
  const RoomValue* typesValue = Field(root, "types");
  const RoomArray* types = typesValue ? std::get_if<RoomArray>(&typesValue->value) : nullptr;
  if (!types || types->empty()) return fail("no types");
  SchemaTypes out;
  int64_t rootType = 0;
  if (const RoomValue* rt = Field(root, "rootType")) ToInt(*rt, rootType);
  out.rootType = static_cast<int>(rootType);
  // Parents are only noted by id in this loop, because a class may be listed before the one it
  // extends.
  std::map<int, int> extends;
  for (const RoomValue& tv : *types) {
    const RoomMap* t = std::get_if<RoomMap>(&tv.value);
    if (!t) return fail("a type entry is missing");
    int64_t id = 0;
    const RoomValue* idValue = Field(*t, "id");
    if (!idValue || !ToInt(*idValue, id)) id = 0;  // an id of 0 is left out
    SchemaClass cls;
    cls.id = static_cast<int>(id);
    if (const RoomValue* ext = Field(*t, "extendsId")) {
      int64_t e = -1;
      if (ToInt(*ext, e) && e >= 0) extends[cls.id] = static_cast<int>(e);
    }
    if (const RoomValue* fv = Field(*t, "fields")) {
      const RoomArray* fields = std::get_if<RoomArray>(&fv->value);
      if (!fields) return fail("fields of type " + std::to_string(id) + " are not a list");
      for (const RoomValue& f : *fields) {
        const RoomMap* fm = std::get_if<RoomMap>(&f.value);
        if (!fm) return fail("a field of type " + std::to_string(id) + " is missing");
        SchemaField field;
        const RoomValue* name = Field(*fm, "name");
        const RoomValue* type = Field(*fm, "type");
        if (!name || !type || !std::get_if<std::string>(&name->value) || !std::get_if<std::string>(&type->value)) {
          return fail("a field of type " + std::to_string(id) + " has no name or type");
        }
        field.name = std::get<std::string>(name->value);
        field.typeName = std::get<std::string>(type->value);
        // Stays -1 when no type is referenced; the check at the end looks it up like any other id.
        int64_t referenced = -1;
        if (const RoomValue* rv = Field(*fm, "referencedType")) ToInt(*rv, referenced);
        const std::string& tn = field.typeName;
        // "array:number" splits into the head "array" and the element "number". Without a colon
        // the head is the whole name, so a plain "map" takes its element class from referencedType
        // instead.
        const auto colon = tn.find(':');
        const std::string head = tn.substr(0, colon);
        if (head == "ref") {
          field.kind = FieldKind::Ref;
          field.childType = static_cast<int>(referenced);
        } else if (head == "map" || head == "array" || head == "set" || head == "collection") {
          // Sets and collections are handled as arrays from here on; only typeName still tells
          // them apart.
          field.kind = head == "map" ? FieldKind::Map : FieldKind::Array;
          if (colon != std::string::npos) {
            field.primitive = PrimitiveFromName(tn.substr(colon + 1));
            if (field.primitive == PrimitiveType::None)
              return fail("field '" + field.name + "' holds unknown '" + tn + "'");
          } else {
            field.childType = static_cast<int>(referenced);
          }
        } else {
          field.kind = FieldKind::Primitive;
          field.primitive = PrimitiveFromName(tn);
          if (field.primitive == PrimitiveType::None)
            return fail("field '" + field.name + "' has unknown type '" + tn + "'");
        }
        cls.fields.push_back(std::move(field));
      }
    }
    if (cls.fields.size() > 64) return fail("type " + std::to_string(id) + " has more than 64 fields");
    // Should an id be listed twice, the later class replaces the earlier one.
    out.classes[cls.id] = std::move(cls);
  }
  // A subclass's wire indices start after its parent's fields.
  for (auto& [id, cls] : out.classes) {
    std::vector<SchemaField> inherited;
    // Starts with the class's own id, so a chain that comes back to a class already met is refused
    // instead of looping forever. If 1 extends 2 and 2 extends 1, the walk from 1 adds 2, then
    // meets 1 again and fails.
    std::set<int> seen{id};
    for (auto e = extends.find(id); e != extends.end(); e = extends.find(e->second)) {
      if (!seen.insert(e->second).second) return fail("type " + std::to_string(id) + " extends itself");
      const SchemaClass* parent = out.Find(e->second);
      if (!parent) return fail("type " + std::to_string(id) + " extends an unknown type");
      inherited.insert(inherited.begin(), parent->fields.begin(), parent->fields.end());
    }
    if (!inherited.empty()) cls.fields.insert(cls.fields.begin(), inherited.begin(), inherited.end());
  }
  if (!out.Find(out.rootType)) return fail("the root type is not described");
  // Runs once every class is in place, so a field may refer to a class listed later or to its own.
  // Primitive fields and collections of primitives name no class and are skipped.
  for (const auto& [id, cls] : out.classes) {
    for (const SchemaField& f : cls.fields) {
      if ((f.kind == FieldKind::Ref || f.primitive == PrimitiveType::None) && f.kind != FieldKind::Primitive &&
          !out.Find(f.childType)) {
        return fail("field '" + f.name + "' refers to unknown type " + std::to_string(f.childType));
      }
    }
  }
  return out;
}

std::optional<RoomDeclaration> ParseRoomDeclaration(const std::string& jsonText, std::string* error) {
  // With exceptions turned off, text that does not parse gives a discarded value, which is tested
  // below.
  const nlohmann::json j = nlohmann::json::parse(jsonText, nullptr, false);
  auto fail = [&](const std::string& what) -> std::optional<RoomDeclaration> {
    if (error) *error = "room declaration: " + what;
    return std::nullopt;
  };
  if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
  auto readFields = [](const nlohmann::json& list, std::vector<DeclaredField>& out) {
    if (!list.is_array()) return false;
    int next = 0;
    for (const auto& f : list) {
      if (!f.is_object() || !f.contains("name") || !f.contains("type")) return false;
      DeclaredField d;
      // The fallback is the entry's position in the list, not the previous index plus one: if the
      // first of three entries gives index 4 and the others give none, they get 4, 1 and 2.
      d.index = f.value("index", next);
      d.name = f.value("name", "");
      d.type = f.value("type", "");
      // "ref" wins over "of". With neither, the name stays empty and CompareClass does not look
      // into the field's contents.
      d.ref = f.value("ref", f.value("of", ""));
      out.push_back(std::move(d));
      ++next;
    }
    return true;
  };
  RoomDeclaration d;
  d.stateRecord = j.value("state", "");
  if (!j.contains("schema") || !j["schema"].is_object()) return fail("no schema");
  for (const auto& [name, fields] : j["schema"].items()) {
    // Indexing creates the record even for an empty list, so a record without fields still counts
    // as declared.
    if (!readFields(fields, d.records[name])) return fail("record " + name + " is malformed");
  }
  if (j.contains("serverMessages") && j["serverMessages"].is_object()) {
    for (const auto& [type, message] : j["serverMessages"].items()) {
      // A message without "fields" gets an empty list, for which PayloadMatches accepts any
      // payload.
      if (!message.is_object() ||
          !readFields(message.value("fields", nlohmann::json::array()), d.serverMessages[type])) {
        return fail("message " + type + " is malformed");
      }
    }
  }
  if (!d.records.count(d.stateRecord)) return fail("the state record '" + d.stateRecord + "' is not declared");
  return d;
}

namespace {

std::string Describe(const SchemaField& f) { return "'" + f.name + "' " + f.typeName; }

// Compares one server class with one declared record, adding differences to out and going on after
// each, so that one run reports as many as it can.
void CompareClass(const SchemaTypes& server, int typeId, const RoomDeclaration& declared, const std::string& record,
                  std::set<std::pair<int, std::string>>& visited, std::vector<std::string>& out) {
  // The pair is marked before its fields are walked, which ends the recursion when records refer
  // to each other. Both halves form the key, so a class declared under two record names is
  // compared with each.
  if (!visited.insert({typeId, record}).second) return;
  const SchemaClass* cls = server.Find(typeId);
  auto rec = declared.records.find(record);
  if (!cls || rec == declared.records.end()) {
    out.push_back(record + ": not described on both sides");
    return;
  }
  const auto& fields = rec->second;
  for (const DeclaredField& d : fields) {
    if (d.index < 0 || static_cast<size_t>(d.index) >= cls->fields.size()) {
      out.push_back(record + " field " + std::to_string(d.index) + " '" + d.name + "' " + d.type +
                    ": the server has no such field");
      continue;
    }
    const SchemaField& s = cls->fields[static_cast<size_t>(d.index)];
    // Only the part before the colon is compared here: "array:number" matches a declared "array",
    // and the element is checked against ref further down.
    std::string serverType = s.typeName.substr(0, s.typeName.find(':'));
    if (s.name != d.name || serverType != d.type) {
      out.push_back(record + " field " + std::to_string(d.index) + ": the server has " + Describe(s) +
                    ", the game declares '" + d.name + "' " + d.type);
      // Once the name or kind differs, comparing the contents would only add follow-on
      // differences.
      continue;
    }
    if ((s.kind == FieldKind::Ref || s.kind == FieldKind::Map || s.kind == FieldKind::Array) && !d.ref.empty()) {
      if (s.primitive != PrimitiveType::None) {
        const std::string elem = s.typeName.substr(s.typeName.find(':') + 1);
        if (elem != d.ref) {
          out.push_back(record + " field " + std::to_string(d.index) + " '" + d.name + "': the server holds " + elem +
                        ", the game declares " + d.ref);
        }
      } else {
        CompareClass(server, s.childType, declared, d.ref, visited, out);
      }
    }
  }
  for (size_t i = fields.size(); i < cls->fields.size(); ++i) {
    // An explicit index can lie beyond the number of declared fields, so the slot is searched for
    // among them all.
    bool declaredHere = false;
    for (const DeclaredField& d : fields) declaredHere |= d.index == static_cast<int>(i);
    if (!declaredHere)
      out.push_back(record + " field " + std::to_string(i) + ": the server has " + Describe(cls->fields[i]) +
                    ", the game declares none");
  }
}

bool KindMatches(const RoomValue& v, const std::string& type) {
  if (v.isNone()) return true;  // an absent value leaves the record's default
  if (type == "string") return std::holds_alternative<std::string>(v.value);
  if (type == "boolean") return std::holds_alternative<bool>(v.value);
  if (type == "ref" || type == "map") return std::holds_alternative<RoomMap>(v.value);
  if (type == "array") return std::holds_alternative<RoomArray>(v.value);
  // Has to come after the string and boolean tests, since those names are primitives too. Neither
  // range nor fraction is checked: 1.5 passes as a "uint8".
  if (PrimitiveFromName(type) != PrimitiveType::None) {
    return std::holds_alternative<int64_t>(v.value) || std::holds_alternative<double>(v.value);
  }
  return true;  // a kind the game does not check
}

}  // namespace

// An empty result means no difference was found. Only records reached from the state record are
// compared; one that nothing refers to is not looked at.
std::vector<std::string> CompareSchemas(const SchemaTypes& server, const RoomDeclaration& declared) {
  std::vector<std::string> out;
  std::set<std::pair<int, std::string>> visited;
  CompareClass(server, server.rootType, declared, declared.stateRecord, visited, out);
  return out;
}

// Checks the kinds of the declared fields only, stopping at the first mismatch. Missing fields and
// extra keys are accepted, and the contents of nested maps and arrays are not examined. With no
// declared fields, even a payload that is not a record passes.
bool PayloadMatches(const RoomValue& payload, const std::vector<DeclaredField>& fields, std::string* why) {
  if (fields.empty()) return true;
  const RoomMap* m = std::get_if<RoomMap>(&payload.value);
  if (!m) {
    if (why) *why = "the payload is not a record";
    return false;
  }
  for (const DeclaredField& f : fields) {
    auto it = m->find(f.name);
    if (it == m->end()) continue;
    if (!KindMatches(it->second, f.type)) {
      if (why) *why = "field '" + f.name + "' is not a " + f.type;
      return false;
    }
  }
  return true;
}

}  // namespace zf
