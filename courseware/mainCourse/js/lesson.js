// The lesson page: asks the client for the user, the classroom and the class state,
// relays the teacher's queued commands from the lesson service to the client, and shows
// what happens. Everything the client is asked goes through LessonBridge (bridge.js).
(function () {
  "use strict";

  const COMMAND_POLL_MS = 1000;
  const STATE_POLL_MS = 5000;
  const words = [
    { img: "img/apple.svg", word: "apple" }, { img: "img/sun.svg", word: "sun" },
    { img: "img/cat.svg", word: "cat" }, { img: "img/ball.svg", word: "ball" }, { img: "img/book.svg", word: "book" },
  ];

  const lesson = {
    clientInfo: null,
    classInfo: null,
    state: null,
    lastSeq: 0,
    initialised: false,
    closed: false,
    relayed: [],
    timers: [],
  };
  // Read by tests and by the develop page.
  window.QuillonLesson = lesson;

  const $ = id => document.getElementById(id);

  function parse(text) {
    try {
      return JSON.parse(text);
    } catch (e) {
      return null;
    }
  }

  function setStatus(text) {
    $("status").textContent = text;
  }

  function feed(text) {
    const li = document.createElement("li");
    li.textContent = text;
    $("feed").prepend(li);
    while ($("feed").children.length > 40) {
      $("feed").lastChild.remove();
    }
  }

  function play(id) {
    const sound = $(id);
    if (sound && sound.play) {
      sound.currentTime = 0;
      sound.play().catch(() => {});
    }
  }

  function nameOf(id) {
    const s = lesson.state;
    if (!s) {
      return "#" + id;
    }
    if (s.teacher && s.teacher.teacherId === id) {
      return s.teacher.teacherName;
    }
    const student = (s.students || []).find(x => x.studentId === id);
    return student ? student.studentName : "#" + id;
  }

  function celebrate(text) {
    $("celebrateText").textContent = text;
    const box = $("celebrate");
    box.classList.remove("hidden");
    box.style.animation = "none";
    void box.offsetWidth;
    box.style.animation = "";
    play("sndChime");
    clearTimeout(celebrate.timer);
    celebrate.timer = setTimeout(() => box.classList.add("hidden"), 1800);
  }

  // ------------------------------------------------------------------ slides
  let slide = 0;
  function showSlide(n) {
    const slides = document.querySelectorAll(".slide");
    slide = Math.max(0, Math.min(slides.length - 1, n));
    slides.forEach((el, i) => el.classList.toggle("active", i === slide));
    $("page").textContent = slide + 1 + " / " + slides.length;
  }

  function buildCards() {
    words.forEach(w => {
      const card = document.createElement("div");
      card.className = "card";
      const img = document.createElement("img");
      img.src = w.img;
      img.alt = "";
      const label = document.createElement("span");
      label.textContent = w.word;
      card.append(img, label);
      card.onclick = () => {
        card.classList.add("said");
        play("sndPop");
      };
      $("cards").append(card);
    });
  }

  // ------------------------------------------------------------------ class state
  function render() {
    const s = lesson.state;
    const info = lesson.classInfo || {};
    const topic = info.topic || window.LessonData.topic || "Today's lesson";
    $("topic").textContent = topic;
    $("topicText").textContent = topic;
    if (!s) {
      return;
    }
    const roster = $("roster");
    roster.replaceChildren();
    const people = [];
    if (s.teacher) {
      people.push({ name: s.teacher.teacherName + " (teacher)", online: s.teacher.online, cups: null });
    }
    (s.students || []).forEach(st => people.push({
      name: st.studentName, online: st.online, cups: st.trophy ? st.trophy.value : 0,
      muted: st.audioEnable && !st.audioEnable.value, me: st.studentId === info.id,
    }));
    people.forEach(p => {
      const li = document.createElement("li");
      li.className = p.online ? "on" : "";
      const dot = document.createElement("span");
      dot.className = "dot";
      const name = document.createElement("span");
      name.textContent = p.name + (p.me ? " (you)" : "") + (p.muted ? " (muted)" : "");
      li.append(dot, name);
      if (p.cups !== null) {
        const cups = document.createElement("span");
        cups.className = "cups";
        const cup = document.createElement("img");
        cup.src = "img/trophy.svg";
        cup.alt = "";
        cups.append(cup, String(p.cups));
        li.append(cups);
      }
      roster.append(li);
    });
    const me = (s.students || []).find(st => st.studentId === info.id);
    if (me) {
      $("studentName").textContent = me.studentName;
      $("myTrophies").textContent = me.trophy ? me.trophy.value : 0;
    }
  }

  // ------------------------------------------------------------------ teacher commands
  function describe(method, args) {
    switch (method) {
      case "ReceiveSingleMsg": {
        const msg = parse(args[0]) || {};
        const who = nameOf(msg.target);
        switch (msg.type) {
          case "SetVideoPos": return "The teacher moved " + who + "'s video";
          case "AddTrophy": celebrate(who + " got a trophy!"); return who + " got a trophy";
          case "SetAudioEnable": return who + "'s microphone is " + (msg.enable ? "on" : "off");
          case "SetPenEnable": return who + " may " + (msg.enable ? "" : "no longer ") + "draw";
          case "SetVideoEnable": return who + "'s camera is " + (msg.enable ? "on" : "off");
          default: return "Message " + msg.type;
        }
      }
      case "AddAllTrophy": celebrate("Trophies for everyone!"); return "Everyone got a trophy";
      case "SetAllAudioEnable": return args[0] ? "The teacher muted everyone" : "Everyone may speak again";
      case "ResetAllVideoPos": return "The videos went back to their places";
      case "SetAllVideoHotArea": return "The teacher changed the video places";
      case "UpdateClassState": return "The class changed";
      case "Close": return "The lesson is over";
      default: return method;
    }
  }

  function relay(command) {
    const args = Array.isArray(command.args) ? command.args : [];
    lesson.relayed.push({ method: command.method, args });
    // The service's own refresh hint is answered here, not passed to the client.
    if (command.method !== "UpdateClassState") {
      LessonBridge.invoke(command.method, ...args);
    }
    feed(describe(command.method, args));
    if (command.method === "Close") {
      finish();
      return;
    }
    scheduleStateRefresh();
  }

  let refreshTimer = 0;
  function scheduleStateRefresh() {
    clearTimeout(refreshTimer);
    refreshTimer = setTimeout(() => LessonBridge.invoke("UpdateClassState"), 300);
  }

  let polling = false;
  async function pollCommands() {
    const c = lesson.clientInfo;
    const room = lesson.classInfo && lesson.classInfo.classroomId;
    if (polling || lesson.closed || !c || !room) {
      return;
    }
    polling = true;
    try {
      const token = c.serviceToken || c.passToken || "";
      const url = c.domain + "/client/classroom/commands?classroomId=" + encodeURIComponent(room) +
                  "&after=" + lesson.lastSeq;
      const response = await fetch(url, { headers: { Authorization: "Bearer " + token }, cache: "no-store" });
      const body = await response.json();
      if (body.code !== 0) {
        setStatus("Waiting for the teacher…");
        return;
      }
      setStatus("In class");
      for (const command of body.result.commands) {
        lesson.lastSeq = Math.max(lesson.lastSeq, command.seq);
        relay(command);
        if (lesson.closed) {
          break;
        }
      }
    } catch (e) {
      setStatus("Reconnecting…");
    } finally {
      polling = false;
    }
  }

  function finish(model) {
    if (lesson.closed) {
      return;
    }
    lesson.closed = true;
    lesson.timers.forEach(t => clearInterval(t));
    $("ended").classList.remove("hidden");
    setStatus("Lesson over");
    if (model !== undefined) {
      LessonBridge.invoke("Close", model);
    }
  }

  function startClass() {
    lesson.initialised = true;
    LessonBridge.invoke("InitClass");
    play("sndHello");
    feed("Welcome to class!");
    if (lesson.state && lesson.state.status === "ended") {
      finish(2);
      return;
    }
    lesson.timers.push(setInterval(pollCommands, COMMAND_POLL_MS));
    lesson.timers.push(setInterval(() => LessonBridge.invoke("UpdateClassState"), STATE_POLL_MS));
    pollCommands();
  }

  // ------------------------------------------------------------------ bridge answers
  function retry(method, text) {
    setStatus(text);
    setTimeout(() => LessonBridge.invoke(method), 3000);
  }

  LessonBridge.on("GetClientInfo", e => {
    const info = e.success ? parse(e.value) : null;
    if (!info || !info.domain) {
      retry("GetClientInfo", "Waiting for the client…");
      return;
    }
    lesson.clientInfo = info;
    LessonBridge.invoke("GetClassInfo");
  });
  LessonBridge.on("GetClassInfo", e => {
    const info = e.success ? parse(e.value) : null;
    if (!info || !info.classroomId) {
      retry("GetClassInfo", "Finding the classroom…");
      return;
    }
    lesson.classInfo = info;
    lesson.lastSeq = Math.max(lesson.lastSeq, info.lastCommand || 0);
    render();
    LessonBridge.invoke("GetClassState");
  });
  LessonBridge.on("GetClassState", e => {
    const state = e.success ? parse(e.value) : null;
    if (!state) {
      retry("GetClassState", "Opening the classroom…");
      return;
    }
    lesson.state = state;
    render();
    if (!lesson.initialised) {
      startClass();
    }
  });
  LessonBridge.on("UpdateClassState", e => {
    const state = e.success ? parse(e.value) : null;
    if (state) {
      lesson.state = state;
      render();
    }
  });
  LessonBridge.on("SendSingleMsg", e => {
    const msg = e.success ? parse(e.value) : null;
    if (msg) {
      feed("Tile: " + msg.type + " for " + nameOf(msg.target));
    }
  });

  // ------------------------------------------------------------------ page controls
  $("titlebar").addEventListener("mousedown", e => {
    if (!e.target.closest("button")) {
      LessonBridge.invoke("Drag");
    }
  });
  $("help").onclick = () => {
    const card = $("helpCard");
    card.classList.toggle("hidden");
    if (!card.classList.contains("hidden")) {
      LessonBridge.invoke("Help");
    }
  };
  $("helpCard").onclick = () => $("helpCard").classList.add("hidden");
  $("leave").onclick = () => {
    lesson.closed = true;
    lesson.timers.forEach(t => clearInterval(t));
    LessonBridge.invoke("Close", 0);
  };
  $("prev").onclick = () => showSlide(slide - 1);
  $("next").onclick = () => showSlide(slide + 1);
  setInterval(() => {
    const skew = lesson.clientInfo ? Number(lesson.clientInfo.difftime) || 0 : 0;
    $("clock").textContent = new Date(Date.now() - skew).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
  }, 1000);

  buildCards();
  showSlide(0);
  render();
  LessonBridge.invoke("GetClientInfo");
})();
