// Loads the directory client library by the soname of the version it was built against
// (TARVO_LIBLDAP_SONAME, set by the build from the development link).
#include "zov/builtins/ldap_library.h"

#include "zov/builtins/library_binding.h"

namespace {

const LdapLibrary* Load() {
  static LdapLibrary l;
  void* library = dlopen(TARVO_LIBLDAP_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  // ber_free lives in the library's encoding companion, which the handle's lookup reaches.
  const bool bound =
      Bind(library, "ldap_initialize", &l.initialize) && Bind(library, "ldap_set_option", &l.setOption) &&
      Bind(library, "ldap_get_option", &l.getOption) && Bind(library, "ldap_connect", &l.connect) &&
      Bind(library, "ldap_start_tls_s", &l.startTls) && Bind(library, "ldap_sasl_bind_s", &l.saslBind) &&
      Bind(library, "ldap_sasl_interactive_bind_s", &l.interactiveBind) &&
      Bind(library, "ldap_search_ext_s", &l.search) && Bind(library, "ldap_count_entries", &l.countEntries) &&
      Bind(library, "ldap_first_entry", &l.firstEntry) && Bind(library, "ldap_next_entry", &l.nextEntry) &&
      Bind(library, "ldap_first_attribute", &l.firstAttribute) &&
      Bind(library, "ldap_next_attribute", &l.nextAttribute) && Bind(library, "ldap_get_values_len", &l.values) &&
      Bind(library, "ldap_value_free_len", &l.freeValues) && Bind(library, "ldap_memfree", &l.memFree) &&
      Bind(library, "ber_free", &l.berFree) && Bind(library, "ldap_msgfree", &l.freeMessage) &&
      Bind(library, "ldap_unbind_ext_s", &l.unbind);
  return bound ? &l : nullptr;
}

}  // namespace

const LdapLibrary* LoadLdapLibrary() {
  static const LdapLibrary* loaded = Load();
  return loaded;
}
