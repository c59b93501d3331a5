// The stand-in app's visible side: shows the identity record, the Tavon panel when asked for it, and
// the command palette when the shell raises "balvek:command-palette".
(function () {
  var container = window.__BALVEK_CONTAINER__;
  document.getElementById("where").textContent = location.pathname + location.search;
  var state = document.getElementById("container-state");
  if (container) {
    state.textContent = "Ejecutándose en el contenedor de escritorio.";
    ["product", "version", "channel"].forEach(function (k) {
      document.getElementById(k).textContent = String(container[k]);
    });
  } else {
    state.textContent = "Sin contenedor: abierto en un navegador.";
  }

  if (new URLSearchParams(location.search).get("panel") === "tavon") {
    document.getElementById("tavon").hidden = false;
  }

  window.addEventListener("balvek:command-palette", function () {
    var palette = document.getElementById("palette");
    palette.hidden = false;
    palette.querySelector("input").focus();
    fetch("/report", {method: "POST", headers: {"Content-Type": "application/json"},
                      body: JSON.stringify({page: "app", event: "balvek:command-palette"})});
  });
  // Tells tests the listener is in place: an event dispatched before this point is missed.
  fetch("/report", {method: "POST", headers: {"Content-Type": "application/json"},
                    body: JSON.stringify({page: "listener", event: "balvek:command-palette", href: location.href})});
  document.addEventListener("keydown", function (e) {
    if (e.key === "Escape") document.getElementById("palette").hidden = true;
  });
})();
