// Stand-in page until the UI's build is present: it proves the bridge by
// asking the backend for its version.
function invoke(cmd, args) {
  return new Promise((resolve, reject) => {
    const id = Math.floor(Math.random() * 1e9);
    const listen = (event) => {
      const answer = JSON.parse(event.detail);
      if (answer.id !== id) return;
      document.removeEventListener("tessera-bridge-response", listen);
      if ("err" in answer) reject(new Error(answer.err));
      else resolve(answer.ok);
    };
    document.addEventListener("tessera-bridge-response", listen);
    document.dispatchEvent(new CustomEvent("tessera-bridge-request", { detail: JSON.stringify({ id, cmd, args }) }));
  });
}

async function showVersion() {
  const status = document.getElementById("status");
  try {
    const version = await invoke("get_app_version", {});
    document.getElementById("version").textContent = `v${version}`;
    status.textContent = "画面の組み込みを待っています（仮のページです）";
  } catch (error) {
    status.textContent = `バックエンドに接続できません: ${error.message}`;
  }
}

window.addEventListener("DOMContentLoaded", () => { showVersion(); });
