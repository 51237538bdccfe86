// Profile card: asks for the profile when shown and fills itself from every profile reply.
.import "AccountInfoRules.js" as Rules

function clearTexts() {
    nameText.text = "";
    ageText.text = "";
    levelText.value = "";
    mainRemainText.value = "";
    interestRemainText.value = "";
}

function onVisibleChanged() {
    Rules.askOnShow(root, AccountMgr, clearTexts);
}

function onResponseGetUserInfo(res) {
    Rules.withProfile(res, function(info) {
        root.headImage = "default_head_img.png";
        nameText.text = Rules.textOf(info.nickName);
        ageText.text = Rules.ageText(info);
        levelText.value = Rules.textOf(info.level);
        mainRemainText.value = Rules.textOf(info.mainRemain);
        interestRemainText.value = Rules.textOf(info.interestRemain);
    });
}
