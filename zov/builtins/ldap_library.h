// The routines of the system's directory client library, loaded on the first directory
// search a script makes: most runs never make one, and mapping the library with its TLS and
// SASL dependencies would otherwise be part of every run's start-up.
#pragma once
#include <ldap.h>

struct LdapLibrary {
  decltype(&ldap_initialize) initialize;
  decltype(&ldap_set_option) setOption;
  decltype(&ldap_get_option) getOption;
  decltype(&ldap_connect) connect;
  decltype(&ldap_start_tls_s) startTls;
  decltype(&ldap_sasl_bind_s) saslBind;
  decltype(&ldap_sasl_interactive_bind_s) interactiveBind;
  decltype(&ldap_search_ext_s) search;
  decltype(&ldap_count_entries) countEntries;
  decltype(&ldap_first_entry) firstEntry;
  decltype(&ldap_next_entry) nextEntry;
  decltype(&ldap_first_attribute) firstAttribute;
  decltype(&ldap_next_attribute) nextAttribute;
  decltype(&ldap_get_values_len) values;
  decltype(&ldap_value_free_len) freeValues;
  decltype(&ldap_memfree) memFree;
  decltype(&ber_free) berFree;
  decltype(&ldap_msgfree) freeMessage;
  decltype(&ldap_unbind_ext_s) unbind;
};

// The routines; null when the library or one of them cannot be loaded.
const LdapLibrary* LoadLdapLibrary();
