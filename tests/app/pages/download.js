// Saves an in-memory file the way the backup dialog does.
document.getElementById("save").addEventListener("click", (event) => {
  event.preventDefault();
  const blob = new Blob(["{\"backup\": \"テスト\"}"], { type: "application/json" });
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = "tessera_backup_20250102.tessera";
  document.body.append(link);
  link.click();
  link.remove();
});
