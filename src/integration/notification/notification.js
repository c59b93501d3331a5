// Replaces the page's window.Notification with one that reaches the shell's "notification" commands.
// Added to the top-level document at document start, before the page's own scripts and before the
// bridge's page API exists, so the bridge is looked up when a call is made.
(() => {
  'use strict';
  const NOTIFY = 'plugin:notification|notify';
  const REQUEST_PERMISSION = 'plugin:notification|request_permission';
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const Error_ = Error;

  function invoke(cmd, args) {
    return window.__FERROWAY_BRIDGE__.invoke(cmd, args);
  }

  // Starts as "default"; settled below, and again by every requestPermission the shell answers.
  let permission = 'default';

  // Called with or without "new": hands the options, with the title copied in, to "notify" and returns
  // nothing to wait on. A refused or failed call ends as an unhandled rejection, never an exception.
  function Notification(title, options) {
    const chosen = options === undefined || options === null ? {} : options;
    try {
      chosen.title = title;
      freeze(chosen);
    } catch (_) {
      // A frozen object keeps its own title; a value that is not an object is refused by the shell.
    }
    try {
      invoke(NOTIFY, { options: chosen });
    } catch (_) {
      // No bridge in this document: nothing can be shown.
    }
  }

  Notification.requestPermission = function requestPermission() {
    return invoke(REQUEST_PERMISSION).then((answer) => {
      permission = answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer;
      return answer;
    });
  };

  defineProperty(Notification, 'permission', {
    enumerable: true,
    get() {
      return permission;
    },
    set() {
      throw new Error_('Readonly property');
    },
  });

  window.Notification = Notification;

  // Settled without asking the shell: while the value is "default" the check says not granted, so a
  // page reads "denied" until it asks with requestPermission.
  const granted = permission === 'default' ? false : permission === 'granted';
  permission = granted ? 'granted' : 'denied';
})();
