/*
 * Activates a Wayland surface by binding xdg_activation_v1 from the registry on a private event
 * queue, sending one activate request with the caller's token, and then tearing everything down
 * again. The registry listener records the first activation global it sees, and a single roundtrip
 * on the private queue is what delivers the globals to it.
 */
#include <wayland-client.h>

#include <cstring>

#include "platform/appshell/WindowActivation.h"
#include "xdg-activation-v1-client-protocol.h"

namespace {

struct Globals {
  xdg_activation_v1* activation = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  Globals* globals = static_cast<Globals*>(data);
  // Only the first matching global is bound, at version 1.
  if (globals->activation == nullptr && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
    globals->activation =
        static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

}  // namespace

bool ActivateWaylandSurface(void* display, void* surface, const char* token) {
  wl_display* dpy = static_cast<wl_display*>(display);
  if (dpy == nullptr || surface == nullptr || token == nullptr || token[0] == '\0') return false;
  // A queue and a display wrapper of our own: the registry's events must not
  // reach the queue the caller's toolkit dispatches, which knows nothing of
  // this registry.
  wl_event_queue* queue = wl_display_create_queue(dpy);
  if (queue == nullptr) return false;
  wl_display* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(dpy));
  if (wrapper == nullptr) {
    wl_event_queue_destroy(queue);
    return false;
  }
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  Globals globals;
  wl_registry* registry = wl_display_get_registry(wrapper);
  bool done = false;
  if (registry != nullptr) {
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    // The roundtrip dispatches only the private queue, so Global has run for every advertised
    // global before activation is checked.
    if (wl_display_roundtrip_queue(dpy, queue) >= 0 && globals.activation != nullptr) {
      xdg_activation_v1_activate(globals.activation, token, static_cast<wl_surface*>(surface));
      // The request is already queued when the object is destroyed; the flush sends both.
      xdg_activation_v1_destroy(globals.activation);
      // done means the request left the client, not that the compositor granted it.
      done = wl_display_flush(dpy) >= 0;
    }
    wl_registry_destroy(registry);
  }
  // The wrapper goes before its queue, since it still refers to that queue.
  wl_proxy_wrapper_destroy(wrapper);
  wl_event_queue_destroy(queue);
  return done;
}
