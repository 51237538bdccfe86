// Page-side adapter over the client's bridge. Only this file knows how the client is
// reached; the lesson talks to LessonBridge.invoke(name, ...args) and LessonBridge.on(name, handler).
//
// The client provides window.QuillonClient with invokeMethod(name, ...args) and
// addEventListener(name, handler); a handler receives an event with "success" and
// "value". The object may appear after the page's scripts ran: the client then fires
// "QuillonClientReady" on document, and calls made before that wait in a queue.
(function () {
  "use strict";
  const pending = [];
  const subscriptions = [];
  let client = null;

  function normalise(event) {
    const e = event && event.detail !== undefined && event.success === undefined ? event.detail : event;
    return { success: !!(e && e.success), value: e && typeof e.value === "string" ? e.value : "{}" };
  }

  function attach(found) {
    if (client || !found) {
      return;
    }
    client = found;
    subscriptions.forEach(s => client.addEventListener(s.name, s.wrapped));
    pending.splice(0).forEach(call => client.invokeMethod(call.name, ...call.args));
  }

  window.LessonBridge = {
    ready() {
      return client !== null;
    },
    invoke(name, ...args) {
      if (client) {
        client.invokeMethod(name, ...args);
      } else {
        pending.push({ name, args });
      }
    },
    on(name, handler) {
      const s = { name, wrapped: event => handler(normalise(event)) };
      subscriptions.push(s);
      if (client) {
        client.addEventListener(name, s.wrapped);
      }
    },
  };

  document.addEventListener("QuillonClientReady", () => attach(window.QuillonClient));
  attach(window.QuillonClient);
})();
