/*
 * A single list of function names drives the binding: expanded with one macro it declares a struct
 * of typed pointers, and the loader expands it with another to fill each pointer by its symbol
 * name. Callers get the table from load(), test it for null, and call the engine through its
 * members instead of through the global functions. The WebKit header is needed for its types and
 * declarations, which decltype reads without creating a reference to the library symbols. Both
 * expansions share the list, so the pointers and the names looked up cannot drift apart.
 */
#pragma once
// WebKit: the functions of WebKitGTK (with its JavaScriptCore and libsoup) that the desktop
// host calls, opened with dlopen when the first web view is made rather than by the dynamic
// loader at the program's start: the engine brings about a hundred libraries beside GTK's,
// which the window's first frame does not need. Loaded once, on the main thread.
#include <webkit2/webkit2.h>

#include <string>

// To call another WebKit function, add its name here; nothing else needs to change. It has to be
// declared by the included header, because its pointer type is taken from there, and spelled as
// the library exports it, because the name is turned into the lookup string. For example,
// webkit_web_view_new yields a member of that name and a lookup of "webkit_web_view_new". Each
// entry is also a requirement: if one cannot be bound, load() returns null and no function of the
// table can be used.
#define PARLO_WEBKIT_FUNCTIONS(F)                                                                                    \
  F(jsc_value_to_boolean)                                                                                            \
  F(jsc_value_to_string)                                                                                             \
  F(soup_message_headers_get_one)                                                                                    \
  F(webkit_javascript_result_get_js_value)                                                                           \
  F(webkit_navigation_action_get_navigation_type)                                                                    \
  F(webkit_navigation_action_get_request)                                                                            \
  F(webkit_navigation_action_is_redirect)                                                                            \
  F(webkit_navigation_policy_decision_get_navigation_action)                                                         \
  F(webkit_network_error_quark)                                                                                      \
  F(webkit_policy_decision_ignore)                                                                                   \
  F(webkit_policy_decision_use)                                                                                      \
  F(webkit_policy_error_quark)                                                                                       \
  F(webkit_settings_set_hardware_acceleration_policy)                                                                \
  F(webkit_settings_set_javascript_can_open_windows_automatically)                                                   \
  F(webkit_settings_set_media_playback_requires_user_gesture)                                                        \
  F(webkit_uri_request_get_http_headers)                                                                             \
  F(webkit_uri_request_get_uri)                                                                                      \
  F(webkit_uri_response_get_status_code)                                                                             \
  F(webkit_user_content_manager_add_script)                                                                          \
  F(webkit_user_content_manager_register_script_message_handler)                                                     \
  F(webkit_user_script_new)                                                                                          \
  F(webkit_user_script_unref)                                                                                        \
  F(webkit_web_resource_get_response)                                                                                \
  F(webkit_web_view_can_go_back)                                                                                     \
  F(webkit_web_view_can_go_forward)                                                                                  \
  F(webkit_web_view_evaluate_javascript)                                                                             \
  F(webkit_web_view_evaluate_javascript_finish)                                                                      \
  F(webkit_web_view_get_main_resource)                                                                               \
  F(webkit_web_view_get_settings)                                                                                    \
  F(webkit_web_view_get_snapshot)                                                                                    \
  F(webkit_web_view_get_snapshot_finish)                                                                             \
  F(webkit_web_view_get_title)                                                                                       \
  F(webkit_web_view_get_uri)                                                                                         \
  F(webkit_web_view_get_user_content_manager)                                                                        \
  F(webkit_web_view_go_back)                                                                                         \
  F(webkit_web_view_go_forward)                                                                                      \
  F(webkit_web_view_is_loading)                                                                                      \
  F(webkit_web_view_load_uri)                                                                                        \
  F(webkit_web_view_new)                                                                                             \
  F(webkit_web_view_reload)                                                                                          \
  F(webkit_web_view_set_zoom_level)                                                                                  \
  F(webkit_web_view_stop_loading)

namespace rt {

// Members have the names of the C functions, so a call reads like the plain one with the table
// pointer in front. A call without that pointer names the global function and needs the library at
// link time. The same goes for GObject cast macros such as WEBKIT_WEB_VIEW(), which call a type
// function that is not on the list.
struct WebKit {
// The leading :: is needed because the member takes the same name as the function whose type it
// copies. The null default lets WebKit{} stand for an empty table.
#define PARLO_WEBKIT_POINTER(name) decltype(&::name) name = nullptr;
  PARLO_WEBKIT_FUNCTIONS(PARLO_WEBKIT_POINTER)
#undef PARLO_WEBKIT_POINTER

  // Opens the libraries on the first call; null when they, or one of the functions, cannot
  // be had (why() says what, and it is traced once).
  static const WebKit* load();
  // Empty when loading succeeded. It shares the one-time opening with load(), so calling it first
  // also opens the libraries.
  static std::string why();
};

}  // namespace rt
