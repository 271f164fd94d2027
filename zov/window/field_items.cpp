// The windows' field lists and what the collector follows from field values.
#include "zov/window/field_items.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "zov/core/heap.h"

namespace {

// Guards every window's field list and the set of windows that have one, so the collector
// can walk the lists while a window thread frees a field's item.
std::mutex fields_lock;
std::vector<OWindow*> windows_with_fields;

void Unlink(OWindow* w, const FieldValue* field) {
  for (FieldValue** at = &w->fields; *at; at = &(*at)->next) {
    if (*at == field) {
      *at = field->next;
      break;
    }
  }
  if (!w->fields) std::erase(windows_with_fields, w);
}

void MarkField(RV value) {
  FieldValue* field = AsField(value);
  MarkRV(field->title);
  MarkRV(field->variable);
  if (field->next) MarkRV(field->next);
}

void MarkWindowFields() {
  std::lock_guard<std::mutex> guard(fields_lock);
  for (OWindow* w : windows_with_fields) MarkRV(w->fields);
}

}  // namespace

void LinkField(OWindow* w, FieldValue* field) {
  DisplayLock lock(w);
  std::lock_guard<std::mutex> guard(fields_lock);
  // A field shown before, here or in another window, leaves that list first.
  for (OWindow* shown_in : std::vector<OWindow*>(windows_with_fields)) Unlink(shown_in, field);
  field->next = w->fields;
  w->fields = field;
  if (std::find(windows_with_fields.begin(), windows_with_fields.end(), w) == windows_with_fields.end())
    windows_with_fields.push_back(w);
}

void UnlinkFieldOfRecord(OWindow* w, const FieldData* record) {
  std::lock_guard<std::mutex> guard(fields_lock);
  if (FieldValue* field = FieldOfRecord(w, record)) {
    field->record = nullptr;
    Unlink(w, field);
    field->next = nullptr;
  }
}

FieldValue* FieldOfRecord(OWindow* w, const FieldData* record) {
  for (FieldValue* field = w->fields; field && record; field = field->next)
    if (field->record == record) return field;
  return nullptr;
}

bool ShowsField(OWindow* w, const FieldValue* field) { return field->record && FieldOfRecord(w, field->record) == field; }

void RegisterFieldCollection() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  SetValueMarker(FIELD_RV, MarkField);
  AddRootMarker(MarkWindowFields);
}
