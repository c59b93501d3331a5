// Entry script of the Balvek landing page.
const banner = document.querySelector('.banner');
if (banner) banner.addEventListener('click', () => banner.classList.toggle('wide'));
