// Ferroway stand-in front end: entry script of the product page.
const root = document.getElementById('root');
function render(state) {
  root.textContent = '';
  const h = document.createElement('h1');
  h.textContent = state.title;
  root.append(h);
  const p = document.createElement('p');
  p.textContent = 'Signed in as ' + (state.user || 'guest');
  root.append(p);
}
render({ title: 'Ferroway', user: window.__BOOT__ && window.__BOOT__.user });
window.addEventListener('balvek:command-palette', () => document.body.classList.toggle('palette-open'));
