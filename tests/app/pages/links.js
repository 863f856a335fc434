document.getElementById("handled").addEventListener("click", (event) => event.preventDefault());
document.getElementById("open").addEventListener("click", () => {
  window.open("https://example.test/opened", "_blank");
});
