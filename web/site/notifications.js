// The game's notifications on the page: the Notification API through the service worker
// (web/sw.js.in). The game keeps the schedule (src/runtime/web/page_notifications.cpp) and hands
// a notification over when it is due; the worker shows it under the tag "zanfara-<id>", so a
// newer one of the same id replaces it, and a cancel closes it by that tag.
//
// The permission is asked at a moment that makes sense to the player, never at the first
// load: after a match, back at the menu, the page offers the reminders (#notify-offer), and
// the browser's own question comes from the tap on "Yes" (browsers ask for a gesture). "Not
// now" is remembered and not asked again; the browser's settings can still allow them.
//
// A hidden page gets no animation frames, so the game's turns stop: while hidden the page
// lets the game show what came due on a timer (browsers run a hidden page's timers at most
// once a second, and after some minutes once a minute), for as long as the browser keeps the
// page. Reminders for a closed page need a push service (docs/web.md).
"use strict";
(function () {
  const kTagPrefix = "zanfara-";
  const kHiddenPollMs = 1000;
  const kDeclinedKey = "zanfara.notifications.declined";
  const supported = "Notification" in window && "serviceWorker" in navigator && window.isSecureContext;
  // What the tests read: the permission, whether the game wants to notify, the offer's state,
  // the notifications handed to the worker, and the polls run while hidden.
  const state = (window.zanfaraNotificationState = {wanted: false, offer: "none", shown: 0, hiddenPolls: 0});

  // The worker's operations in the order the game asked for them (a cancel right after a show
  // closes what that show put up).
  let queue = Promise.resolve();
  const withWorker = (operation) => {
    queue = queue
      .then(() => navigator.serviceWorker.ready)
      .then(operation)
      .catch((e) => console.log("A notification could not be shown or closed: " + e.message));
  };

  const permission = () => (supported ? Notification.permission : "unsupported");
  const declined = () => {
    try {
      return localStorage.getItem(kDeclinedKey) === "1";
    } catch (e) {
      return false;
    }
  };

  const box = document.getElementById("notify-offer");
  const offer = () => {
    state.offer = "offered";
    box.hidden = false;
    const [yes, no] = box.querySelectorAll("button");
    yes.onclick = () => {
      box.hidden = true;
      state.offer = "asked";
      // Asked in the tap's own handler.
      Notification.requestPermission().then((answer) => {
        state.offer = answer;
        console.log("Notifications: " + answer);
      });
    };
    no.onclick = () => {
      box.hidden = true;
      state.offer = "declined";
      try {
        localStorage.setItem(kDeclinedKey, "1");
      } catch (e) {
        // a page without storage asks again next time
      }
    };
  };

  window.zanfaraNotifications = {
    permission,
    // The game would like to notify (its scheduler asks at start).
    wanted: () => {
      state.wanted = true;
    },
    // A match ended and the menu is back: the moment to offer the reminders, once.
    matchEnded: () => {
      if (state.wanted && state.offer === "none" && permission() === "default" && !declined()) offer();
    },
    show: (id, title, text) => {
      if (permission() !== "granted") return false;
      state.shown += 1;
      withWorker((registration) =>
        registration.showNotification(title, {body: text, tag: kTagPrefix + id, icon: "icons/icon-512.png"})
      );
      return true;
    },
    // -1 closes every notification of the game.
    close: (id) => {
      if (permission() !== "granted") return;
      withWorker((registration) =>
        registration.getNotifications().then((shown) => {
          for (const n of shown) if (id < 0 ? n.tag.startsWith(kTagPrefix) : n.tag === kTagPrefix + id) n.close();
        })
      );
    },
  };

  let timer = 0;
  document.addEventListener("visibilitychange", () => {
    if (document.hidden && !timer) {
      timer = setInterval(() => {
        if (!window.Module || !Module.calledRun) return;
        state.hiddenPolls += 1;
        Module.ccall("zf_page_poll_notifications", null, [], []);
      }, kHiddenPollMs);
    } else if (!document.hidden && timer) {
      clearInterval(timer);
      timer = 0;
    }
  });
})();
